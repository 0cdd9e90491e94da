// Text files of the original machine: lines end with CR LF, a Ctrl-Z ends the file, and
// bytes are stored as they are. Reading follows the console's text-file read rules;
// every save is atomic and durable and keeps the file's links, mode, owner and group.
// A symbolic link is followed only when the user or root owns it, and no file is ever
// created through one. Each side of the platform implements this interface.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // Opens the file; nothing (with ENOENT in *osError) when there is no file by that name.
  // Any other failure, a file that is not a regular file or a link another user made
  // included, is a run-time error naming the file. A save of it that was cut off is
  // completed first; a journal that may not complete it is reported (TakeJournalNotices).
  // Another copy rewriting the file is waited for: the reader sees one whole version.
  // Where a lock cannot be had within the wait (whoever holds it), the file is read
  // without it and what is read is proven first (see text_file.cpp).
  static std::optional<TextFileReader> Open(const std::string& name, int* osError = nullptr);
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

// The version of the file a name leads to, read whole as TextFileReader reads it;
// exists false when there is none.
FileVersion CurrentFileVersion(const std::string& name);

enum class SaveOutcome {
  Saved,
  ChangedElsewhere,  // the file is no longer the expected version: nothing written
  Busy,              // another copy kept the file locked: nothing written
  // Not a writer's: what a save of the program's comes to when the writer refused the
  // file (SaveRefused) and the user's version was kept elsewhere.
  Refused,
};

// Builds a file's new contents and puts them in place on Commit. Until then the old
// file is untouched; a writer destroyed before Commit removes its temporary file.
// A symbolic link (a chain too) the user may trust is followed and its final target
// saved; the link stays. A save holds the lock on the target's folder from construction
// to the end of Commit, so that two copies of the program never interleave their saves.
class AtomicFileWriter {
 public:
  // Refuses at once, with the run-time error naming the file, a target that is not a
  // regular file (5), that the user may not write (5), a link another user made (5) or
  // a link that leads to no file (5). With an expected version, Commit writes only if
  // the file is still that version.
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

  // The steps of the save on the system's side (atomic_save.h).
  class Save;

 private:
  void FlushBuffer();

  std::string name_;
  std::string buffer_;
  std::unique_ptr<Save> save_;
};

// Completes a save that was cut off after its new contents were committed to the
// journal beside the file (a rewrite in place of a file with several links or a group
// that must be kept). Cheap when there is none. A journal that is not provably that
// save of the file as it is now is never applied: it is set aside or left where it is,
// and reported. A failure to write is a run-time error.
void RecoverInterruptedSave(const std::string& name);

// What a read or a save did with a journal it could not use, or could not remove.
struct JournalNotice {
  enum class Kind {
    SetAside,     // not this file's cut-off save: moved to journalPath, never applied
    LeftInPlace,  // the same, but it could not be moved: it is still at journalPath
    NoNameFree,   // the same, but every name to set it aside was taken: it is still there
    // The file kept changing while it was read without its lock, with no journal to prove
    // a version of it: read as it was, and never saved over (journalPath names the file).
    ChangedWhileRead,
    NotRemoved,  // applied, but it could not be removed from journalPath
  };
  Kind kind;
  std::string fileName;  // the name the user knows the file by
  std::string journalPath;
  friend bool operator==(const JournalNotice&, const JournalNotice&) = default;
};
// The notices since the last call, oldest first; each journal is told once a run.
std::vector<JournalNotice> TakeJournalNotices();

// Why a save kept no backup of the file it replaced (backup.h).
struct BackupNotice {
  enum class Reason {
    Link,        // a link has the backup's name: never followed, left alone
    NotAFile,    // a folder, a pipe or the like has it: left alone
    OtherUsers,  // another user's file has it: left alone
    NotWritten,  // the backup could not be made (a full disk...): none is left
  };
  Reason reason;
  std::string fileName;    // the name the user knows the file by
  std::string backupPath;  // where the backup would be
  friend bool operator==(const BackupNotice&, const BackupNotice&) = default;
};
// The notices since the last call, oldest first; each is told once a run.
std::vector<BackupNotice> TakeBackupNotices();

// Creates the file empty if nothing has its name (whatever has it, a link included, is
// left alone and never opened, so a pipe cannot block); failure is a run-time error.
void CreateEmptyFile(const std::string& name);

// Writes contents as a new file of the user's, flushed to disk, only where nothing has
// the name: never through a link, never over anything (false then, nothing written).
// Takes no lock: no other save writes a name that is not there. Any other failure is a
// run-time error naming the file; what it wrote is then removed.
bool WriteNewFile(const std::string& name, std::string_view contents);
// Who holds a lock of the file name leads to or of its folder, in words ("a process of
// user nobody (4242)", "another copy of the program, of user nobody"), where the system
// tells it; "" where it does not.
std::string LockHolderOf(const std::string& name);
// The user's own home folder, ending in the separator, when there is one that the user
// owns; nothing otherwise.
std::optional<std::string> UserHomeFolder();

}  // namespace grocer
