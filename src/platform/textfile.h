// Text files of the original machine: lines end with CR LF, a Ctrl-Z ends the file, and
// bytes are stored as they are. Reading follows the console's text-file read rules;
// every save is atomic and durable and keeps the file's links, mode, owner and group.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// What identifies one version of a file's contents: a save by another copy of the
// program (a new file renamed in place, or a rewrite in place) changes it.
struct FileVersion {
  bool exists = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
// The version of the file a name leads to (links followed); exists false when there
// is none. Any other failure of stat: nothing special, exists false.
FileVersion CurrentFileVersion(const std::string& name);
// The version of an open file; exists false when fstat fails. Taken right after the
// open and before reading, it tells a save whether anyone changed the file since.
FileVersion FileVersionOfDescriptor(int fd);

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
  // The version of the file as it was read, for a save to expect.
  FileVersion Version() const { return version_; }

 private:
  TextFileReader(std::string name, std::string text, FileVersion version);
  bool EndsLineAt(std::size_t pos) const;

  std::string name_;
  std::string text_;
  FileVersion version_;
  std::size_t pos_ = 0;
  int line_ = 1;
  // The line the last ReadLn moved to: an unreadable number is reported on the line its
  // record starts on, even when the number was looked for on the lines after it.
  int recordLine_ = 1;
};

enum class SaveOutcome {
  Saved,
  ChangedElsewhere,  // the file is no longer the expected version: nothing written
  Busy,              // another copy kept the folder locked: nothing written
};

// Builds a file's new contents and puts them in place on Commit. Until then the old
// file is untouched; a writer destroyed before Commit removes its temporary file.
// A symbolic link (a chain too) is followed and its final target saved; the link stays.
// A save holds the lock on the target's folder from construction to the end of Commit,
// so that two copies of the program never interleave their saves.
class AtomicFileWriter {
 public:
  // Refuses at once, with the run-time error naming the file, a target that is not a
  // regular file (5) or that the user may not write (5). With an expected version,
  // Commit writes only if the file is still that version.
  explicit AtomicFileWriter(std::string name, std::optional<FileVersion> expected = std::nullopt);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view text);
  // Writes out, flushes to disk and puts the new contents in place, then syncs the
  // folder. Any failure is a run-time error naming the file; the old file is then
  // still there unchanged.
  SaveOutcome Commit();
  // After Commit gave Saved: the version the file now has, to expect at the next save.
  FileVersion SavedVersion() const;

 private:
  struct Save;
  void FlushBuffer();

  std::string name_;
  std::string buffer_;
  std::unique_ptr<Save> save_;
};

// Completes a save that was interrupted after its new contents were committed (a
// rewrite in place of a file with several links or a group that must be kept): the
// journal beside the file is copied into it. Cheap when there is none; a journal this
// user cannot apply is left alone. A failure to write is a run-time error.
void RecoverInterruptedSave(const std::string& name);

// Creates the file empty if nothing has its name (whatever has it is left alone and
// never opened, so a pipe cannot block); failure is a run-time error.
void CreateEmptyFile(const std::string& name);

// The steps of a save, for tests that make one of them fail. Rename puts the new
// contents in place: over the file, or as the journal of a rewrite in place.
enum class SaveStep { Create, Write, Flush, Close, Rename };
// A test hook: called before each step; a non-zero result is taken as the OS error of
// that step. Empty in the program.
using SaveFaultHook = std::function<int(SaveStep step, const std::string& name)>;
void SetSaveFaultHook(SaveFaultHook hook);
// A test hook: how long a save waits for another copy's folder lock (5 s in the program).
void SetSaveLockPatience(std::chrono::milliseconds patience);

}  // namespace grocer
