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
// the number; at least one digit is needed. Returns nothing for anything else.
std::optional<double> ParseReal(std::string_view text);

class TextFileReader {
 public:
  // Opens the file for reading; nothing (with the OS error in *osError) if it cannot.
  static std::optional<TextFileReader> Open(const std::string& name, int* osError = nullptr);

  // True at the physical end or at a Ctrl-Z.
  bool Eof() const { return pos_ >= text_.size(); }
  // Up to maxLength characters, stopping before a carriage return or the end.
  std::string ReadText(std::size_t maxLength);
  // Skips blanks, control characters and line ends, then reads a number up to the next
  // blank or control character. Nothing left: 0. Not a number: run-time error 106.
  double ReadReal();
  // Skips the rest of the line up to and including the carriage return, and a line feed
  // directly after it.
  void ReadLn();
  // 1-based number of the line the reader is on.
  int LineNumber() const { return line_; }

 private:
  TextFileReader(std::string name, std::string text);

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

// True when the file can be opened for reading.
bool FileOpensForReading(const std::string& name);
// Creates the file empty if it is missing (an existing one is left as it is); failure
// is a run-time error.
void CreateEmptyFile(const std::string& name);

// The steps of a save, for tests that make one of them fail.
enum class SaveStep { Create, Write, Flush, Close, Rename };
// A test hook: called before each step; a non-zero result is taken as the OS error of
// that step. Empty in the program.
using SaveFaultHook = std::function<int(SaveStep step, const std::string& name)>;
void SetSaveFaultHook(SaveFaultHook hook);

}  // namespace grocer
