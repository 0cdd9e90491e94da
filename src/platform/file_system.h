// The POSIX pieces of a save that keeps what the user set up: descriptors, following
// symbolic links, the folder lock, leftover temporaries and the in-place journal. The
// atomic file writer (textfile.cpp) is built from them; nothing outside the platform
// includes this header.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "textfile.h"

namespace grocer {

// An open file descriptor, closed when the object goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes now: 0, or the OS error of a failed close.
  int Close();

 private:
  int fd_ = -1;
};

// Where a file is: its folder ("" for the current one, else ending in "/") and its name.
struct FilePlace {
  std::string folder;
  std::string base;

  std::string Path() const { return folder + base; }
  // The folder as a name that can be opened.
  std::string FolderPath() const { return folder.empty() ? "." : folder; }
  // Another entry of the same folder.
  std::string Beside(std::string_view entry) const { return folder + std::string(entry); }
};

// Follows symbolic links from name (a chain, relative or absolute) to the name that is
// not a link, which need not exist. Nothing (with the OS error in *osError, ELOOP for
// a loop) when a link cannot be read.
std::optional<FilePlace> FollowLinks(const std::string& name, int* osError);

// "." + base + ".XXXXXX": the mkstemp pattern of a save's temporary file.
std::string TemporaryPattern(std::string_view base);
// True for the names that pattern gives: six characters of mkstemp's alphabet.
bool IsTemporaryNameOf(std::string_view entry, std::string_view base);
// ".<base>.journal": the complete new contents of a save that rewrites in place.
std::string JournalName(std::string_view base);

// An exclusive flock on a folder, so that saves of two copies of the program into one
// folder never interleave. flock belongs to the open folder: a killed copy holds
// nothing.
class FolderLock {
 public:
  enum class State {
    Held,
    Unsupported,  // the folder cannot be opened or locked: saves go on without the lock
    Busy,         // another copy held it for all of the patience, or a signal came
  };
  // Tries every 10 ms for up to patience. A signal ends the wait (Busy), so that the
  // break key is seen at once.
  static FolderLock Acquire(const std::string& folder, std::chrono::milliseconds patience);

  State Status() const { return state_; }
  bool IsHeld() const { return state_ == State::Held; }
  // The open folder, or -1 (also when Unsupported, where it may still be open).
  int FolderFd() const { return folder_.Get(); }
  void Release() { folder_.Close(); }

 private:
  FileDescriptor folder_;
  State state_ = State::Unsupported;
};

// Removes the temporaries that killed saves of base left in the folder; only regular
// files with exactly the temporary's name form.
void RemoveStaleTemporaries(int folderFd, std::string_view base);
// fsync of a folder; 0, or the OS error of a real failure (a folder that cannot be
// synced at all, or none open, is no failure).
int SyncFolder(int folderFd);

// Copies all of from into to from its start (no truncation first), cuts to to that
// length, gives it a modification time later than both notBefore and its own, and
// fsyncs it. 0, or the OS error.
int RewriteInPlace(int from, int to, const std::timespec& notBefore);
// Sets the file's modification time just after notBefore unless it is already later.
void KeepModifiedAfter(int fd, const std::timespec& notBefore);

FileVersion VersionOf(const struct stat& info);

}  // namespace grocer
