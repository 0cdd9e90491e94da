/*
 * Wraps POSIX descriptors with ownership, and builds reading, writing, versioning and syncing on
 * raw descriptors that stay the caller's. Calls interrupted by a signal are repeated, and most
 * failures are returned as errno values. The whole-file helpers pass explicit offsets, so they
 * neither use nor move the descriptor's file position.
 */
#include "file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "portability.h"

namespace grocer {

namespace {

bool operator<=(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

// Carries into the seconds: 5 s 999,999,999 ns becomes 6 s 0 ns.
std::timespec OneNanosecondAfter(std::timespec time) {
  if (++time.tv_nsec == 1'000'000'000) {
    time.tv_nsec = 0;
    ++time.tv_sec;
  }
  return time;
}

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor held so far, which would otherwise leak; its close error is dropped
    // here.
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::Close() {
  if (fd_ < 0) return 0;
  // Cleared before closing, so a second Close or the destructor cannot close a number the system
  // has since given to another file.
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A short write resumes where it stopped: if 4 of 10 bytes at offset 100 are written, the next
    // call writes 6 at 104.
    const ssize_t wrote =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

int ReadWhole(int fd, std::string& contents) {
  contents.clear();
  char piece[16384];
  for (;;) {
    // The length read so far is also the next offset. On an error, contents keeps the part already
    // read.
    const ssize_t got = ::pread(fd, piece, sizeof piece, static_cast<off_t>(contents.size()));
    if (got == 0) return 0;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    contents.append(piece, static_cast<std::size_t>(got));
  }
}

FileVersion VersionOf(const struct stat& info) {
  return {true,
          static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(ModifiedTime(info).tv_sec),
          static_cast<std::int64_t>(ModifiedTime(info).tv_nsec),
          std::nullopt};
}

// Reads in pieces, so memory use does not grow with the file.
FileVersion VersionWithChecksum(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return FileVersion{};
  ContentChecksum checksum;
  char piece[16384];
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(fd, piece, sizeof piece, offset);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileVersion{};
    checksum.Add(std::string_view(piece, static_cast<std::size_t>(got)));
    offset += got;
  }
  FileVersion version = VersionOf(info);
  version.checksum = checksum.Value();
  return version;
}

int SyncFolder(int folderFd) {
  if (folderFd < 0 || SyncToStorage(folderFd) == 0) return 0;
  // These errors mean the file system does not support syncing a folder or is read-only; others,
  // such as EIO, are reported.
  return errno == EINVAL || errno == EROFS || errno == EOPNOTSUPP ? 0 : errno;
}

void KeepModifiedAfter(int fd, const std::timespec& notBefore) {
  struct stat info {};
  // An equal time counts as not later, so it is moved too.
  if (::fstat(fd, &info) != 0 || !(ModifiedTime(info) <= notBefore)) return;
  // UTIME_OMIT leaves the access time unchanged.
  const std::timespec times[2] = {{0, UTIME_OMIT}, OneNanosecondAfter(notBefore)};
  ::futimens(fd, times);  // best effort: only the owner may set a time of their choice
}

}  // namespace grocer
