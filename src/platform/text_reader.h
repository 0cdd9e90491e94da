// Reading text files of the original machine: lines end with CR LF, a Ctrl-Z ends the
// file, and bytes are stored as they are. Reading follows the console's text-file read
// rules. A symbolic link is followed only when the user or root owns it. The writer is
// atomic_writer.h's, what a read or a save has to tell file_notices.h's.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_version.h"
#include "number_syntax.h"
#include "save_hooks.h"

namespace grocer {

// What loading a file into the program's tables came to. Every other outcome, a file
// that exists but cannot be read included, is a run-time error.
enum class LoadOutcome {
  Loaded,
  NotFound,
  LoadedInPart,  // more lines than the tables hold: only the first ones were loaded
};

class TextFileReader {
 public:
  // The bytes of an open file, taken in pieces as the reader needs them.
  class Source {
   public:
    virtual ~Source() = default;
    // Up to size bytes into buffer; 0 at the end. A failure is a run-time error.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // False when the bytes could not be proven one whole version of the file: their
    // version then has no checksum, so that no save goes over the file.
    virtual bool Proven() const { return true; }
  };
  static constexpr std::size_t PieceSize = 4096;

  // Opens the file; nothing when there is no file by that name. Any other failure, a
  // file that is not a regular file or a link another user made included, is a
  // run-time error naming the file. A save of it that was cut off is completed (or, on
  // Windows, put back) first; a journal that may not complete it is reported
  // (TakeJournalNotices). Another copy rewriting the file is waited for: the reader sees
  // one whole version. Where a lock cannot be had within the wait (whoever holds it),
  // the file is read without it and what is read is proven first (posix/text_file.cpp).
  static std::optional<TextFileReader> Open(const std::string& name);
  // Reads what source gives; opened is the file's version without its checksum.
  TextFileReader(std::string name, std::unique_ptr<Source> source, FileVersion opened);

  // True at the physical end or at a Ctrl-Z.
  bool Eof();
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
  // The version of the file as it was read, for a save to expect: with the checksum of
  // all its bytes once the reader is at the end (Eof), without it before.
  FileVersion Version();

 private:
  bool Have(std::size_t count);
  char At(std::size_t offset) const { return window_[pos_ + offset]; }
  void Consume(std::size_t count);
  bool EndsLineHere() const;

  std::string name_;
  std::unique_ptr<Source> source_;
  FileVersion opened_;
  ContentChecksum checksum_;  // of every byte taken from the source
  std::string window_;        // bytes taken and not yet read start at pos_
  std::size_t pos_ = 0;
  bool sourceEnded_ = false;
  bool textEnded_ = false;  // a Ctrl-Z: nothing after it is text
  char previous_ = 0;       // the byte read last
  int line_ = 1;
  // The line the last ReadLn moved to: an unreadable number is reported on the line its
  // record starts on, even when the number was looked for on the lines after it.
  int recordLine_ = 1;
};

// The system calls of opening one file for a reader, as a side of the platform makes
// them (its text_file.cpp, from BeginReaderCalls); the order and the tries again are
// TextFileReader::Open's. Each call raises the run-time error of its own failure.
class ReaderCalls {
 public:
  enum class Opened {
    Yes,
    Missing,  // gone since the walk
    Again,    // another file has the name since the walk: walk again
  };
  ReaderCalls() = default;
  virtual ~ReaderCalls() = default;
  ReaderCalls(const ReaderCalls&) = delete;
  ReaderCalls& operator=(const ReaderCalls&) = delete;

  // Follows the trusted links to the entry and refuses anything but a regular file
  // (a named pipe or a device is never opened, so never waited on). False when nothing
  // has the name: only what is not there is missing; a file that is there but cannot be
  // read must never be taken for missing, or the next save would replace it.
  virtual bool FindEntry() = 0;
  // With nothing under the name: puts back what a cut-off save left as the one copy of
  // the file, where a side's saves can leave one. True when a file has the name now (put
  // back, or by another copy's save meanwhile): the walk is made again.
  virtual bool PutBackCutOffSave() { return false; }
  // Completes, or reports, a cut-off save beside the entry.
  virtual void RecoverCutOffSave() {}
  virtual Opened OpenEntry(bool lastTry) = 0;
  // The reader of the open file, one whole version of it; nothing when a save was cut
  // off meanwhile and the open must be tried again.
  virtual std::optional<TextFileReader> Reader(bool lastTry) = 0;
};
std::unique_ptr<ReaderCalls> BeginReaderCalls(const std::string& name);

// The version of the file a name leads to, read whole as TextFileReader reads it;
// exists false when there is none.
FileVersion CurrentFileVersion(const std::string& name);

// Creates the file empty if nothing has its name (whatever has it, a link included, is
// left alone and never opened, so a pipe cannot block); failure is a run-time error.
void CreateEmptyFile(const std::string& name);

}  // namespace grocer
