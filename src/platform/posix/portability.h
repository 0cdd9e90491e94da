// The calls of the POSIX side that differ between Linux, macOS and the BSDs, each with the
// portable way where the faster or surer one is missing. What is here builds with
// POSIX.1-2008 and the X/Open System Interfaces alone (GROCER_STRICT_POSIX).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace grocer {

// How folders on the way to a file are opened: only to look into them, so that a folder
// the user may search but not list stays usable. O_SEARCH is POSIX.1-2008's where the
// system has it, O_PATH Linux's; without either, such a folder cannot be opened.
#if defined(O_SEARCH)
inline constexpr int SearchOnly = O_SEARCH;
#elif defined(O_PATH)
inline constexpr int SearchOnly = O_PATH;
#else
inline constexpr int SearchOnly = O_RDONLY;
#endif

// The last modification of a file. POSIX.1-2008 names it st_mtim; macOS names it
// st_mtimespec, or splits it in two when its own extensions are hidden.
inline std::timespec ModifiedTime(const struct stat& info) {
#if defined(__APPLE__) && (!defined(_POSIX_C_SOURCE) || defined(_DARWIN_C_SOURCE))
  return info.st_mtimespec;
#elif defined(__APPLE__)
  return std::timespec{.tv_sec = info.st_mtime, .tv_nsec = info.st_mtimensec};
#else
  return info.st_mtim;
#endif
}

// The last change of a file's entry (its data, owner, mode or links), named as the last
// modification is.
inline std::timespec ChangedTime(const struct stat& info) {
#if defined(__APPLE__) && (!defined(_POSIX_C_SOURCE) || defined(_DARWIN_C_SOURCE))
  return info.st_ctimespec;
#elif defined(__APPLE__)
  return std::timespec{.tv_sec = info.st_ctime, .tv_nsec = info.st_ctimensec};
#else
  return info.st_ctim;
#endif
}

// A file's data and metadata on the storage itself, for a save that must outlive a power
// cut: on macOS fsync leaves them in the drive's cache, and F_FULLFSYNC flushes that
// too. A file system without it (some network ones) refuses it; fsync is then the most
// there is. 0, or -1 with errno, as fsync.
inline int SyncToStorage(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

// A pipe whose two ends are non-blocking and closed on exec. pipe2 does it in one step
// where the C library declares it (glibc and musl with their GNU extensions); elsewhere
// (macOS, a strict POSIX.1-2008 build) pipe and fcntl do it in three, which could leak
// the ends only into a child forked by another thread meanwhile: this program starts
// none. 0, or -1 with errno, as pipe.
inline int OpenNonBlockingPipe(int (&fds)[2]) {
#ifdef _GNU_SOURCE
  return ::pipe2(fds, O_NONBLOCK | O_CLOEXEC);
#else
  if (::pipe(fds) != 0) return -1;
  for (const int fd : fds) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) == -1 ||
        ::fcntl(fd, F_SETFD, FD_CLOEXEC) == -1) {
      const int error = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      errno = error;
      return -1;
    }
  }
  return 0;
#endif
}

// A user extended attribute on an open file: Linux's, in the user namespace, which only
// those who may write the file may set or remove. Where the system has none (macOS and
// the BSDs have other calls, not used here) each call fails with ENOTSUP, and a rewrite
// in place is then marked on none of the file's names. 0, or -1 with errno.
#if defined(__linux__)
inline int SetFileAttribute(int fd, const char* name, std::string_view value) {
  return ::fsetxattr(fd, name, value.data(), value.size(), 0);
}
inline int RemoveFileAttribute(int fd, const char* name) {
  return ::fremovexattr(fd, name);
}
// The value, up to limit bytes; nothing with errno (ENODATA where the file has none, ERANGE
// for a longer one). A file without it costs one call and nothing held.
inline std::optional<std::string> FileAttribute(int fd, const char* name, std::size_t limit) {
  const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
  if (size < 0) return std::nullopt;
  if (static_cast<std::size_t>(size) > limit) {
    errno = ERANGE;
    return std::nullopt;
  }
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
  if (got < 0) return std::nullopt;  // ERANGE: it grew meanwhile
  value.resize(static_cast<std::size_t>(got));
  return value;
}
#else
inline int SetFileAttribute(int /*fd*/, const char* /*name*/, std::string_view /*value*/) {
  errno = ENOTSUP;
  return -1;
}
inline int RemoveFileAttribute(int /*fd*/, const char* /*name*/) {
  errno = ENOTSUP;
  return -1;
}
inline std::optional<std::string> FileAttribute(int /*fd*/, const char* /*name*/,
                                                std::size_t /*limit*/) {
  errno = ENOTSUP;
  return std::nullopt;
}
#endif

}  // namespace grocer
