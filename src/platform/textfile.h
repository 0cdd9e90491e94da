// Text files of the original machine: lines end with CR LF, a Ctrl-Z ends the file, and
// bytes are stored as they are. Reading follows the console's text-file read rules;
// every save is atomic (a temporary file beside the target, fsync, rename).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace grocer {

// Reads "one number" as a text-file read does: an optional sign, digits with an optional
// fraction after ".", an optional exponent after "E" or "e". The whole text must be
// the number; at least one digit is needed. Returns nothing for anything else, and for a
// number too large for a real.
std::optional<double> ParseReal(std::string_view text);
// The length of the longest beginning of text that is one number (0 when none is).
std::size_t NumberLength(std::string_view text);

// What loading a file into the program's tables came to. Every other outcome, a file
// that exists but cannot be read included, is a run-time error.
enum class LoadOutcome {
  Loaded,
  NotFound,
  LoadedInPart,  // more lines than the tables hold: only the first ones were loaded
};

class TextFileReader {
 public:
  // Opens the file and reads it whole; nothing (with ENOENT in *osError) when there is
  // no file by that name. Any other failure, a file that is not a regular file
  // included, is a run-time error naming the file.
  static std::optional<TextFileReader> Open(const std::string& name, int* osError = nullptr);

  // True at the physical end or at a Ctrl-Z.
  bool Eof() const { return pos_ >= text_.size(); }
  // Up to maxLength characters, stopping before a line end (CR, LF or CR LF) or the end.
  std::string ReadText(std::size_t maxLength);
  // Skips blanks, control characters and line ends, then reads a number up to the next
  // blank or control character. Nothing left: 0. Not a number: run-time error 106.
  double ReadReal();
  // Skips the rest of the line up to and including its line end: a carriage return with a
  // line feed directly after it, a carriage return alone, or a line feed alone.
  void ReadLn();
  // 1-based number of the line the reader is on.
  int LineNumber() const { return line_; }

 private:
  TextFileReader(std::string name, std::string text);
  bool EndsLineAt(std::size_t pos) const;

  std::string name_;
  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  // The line the last ReadLn moved to: an unreadable number is reported on the line its
  // record starts on, even when the number was looked for on the lines after it.
  int recordLine_ = 1;
};

// Builds a file's new contents and puts them in place atomically on Commit. Until then
// the old file is untouched; a writer destroyed before Commit removes its temporary file.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string name);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view text);
  // Writes out, flushes to disk, closes and renames over the target. Any failure is a
  // run-time error naming the file; the old file is then still there unchanged.
  void Commit();

 private:
  void FlushBuffer();

  std::string name_;
  std::string tempName_;
  std::string buffer_;
  int fd_ = -1;
};

// Creates the file empty when nothing by that name exists (whatever exists is left as it
// is); failure is a run-time error.
void CreateEmptyFile(const std::string& name);

// The steps of a save, for tests that make one of them fail.
enum class SaveStep { Create, Write, Flush, Close, Rename };
// A test hook: called before each step; a non-zero result is taken as the OS error of
// that step. Empty in the program.
using SaveFaultHook = std::function<int(SaveStep step, const std::string& name)>;
void SetSaveFaultHook(SaveFaultHook hook);

}  // namespace grocer
