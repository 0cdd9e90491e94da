// Open files on POSIX: the descriptor that closes itself, whole reads and writes that
// retry what a signal cut short, the version of an open file, and syncing a folder.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

#include "file_version.h"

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

// read(2) that a signal does not cut short: the count, 0 at the end, -1 with errno.
ssize_t ReadSome(int fd, char* buffer, std::size_t size);
// All of bytes at offset: 0, or the OS error.
int WriteAllAt(int fd, std::string_view bytes, off_t offset);
// The whole file from its start into contents: 0, or the OS error.
int ReadWhole(int fd, std::string& contents);

// The version of a file by its status, without the checksum.
FileVersion VersionOf(const struct stat& info);
// The version of an open file with the checksum of all its bytes; exists false when it
// cannot be read.
FileVersion VersionWithChecksum(int fd);

// fsync of a folder; 0, or the OS error of a real failure (a folder that cannot be
// synced at all, or none open, is no failure).
int SyncFolder(int folderFd);
// Sets the file's modification time just after notBefore unless it is already later:
// each save of the owner's then gives a new time even within one tick of the clock.
void KeepModifiedAfter(int fd, const std::timespec& notBefore);

}  // namespace grocer
