/*
 * Resolves a file name through its symbolic links, locks the folder it leads to, clears leftover
 * temporaries and rewrites a file through descriptors that are already open. Failures come back as
 * errno values, an empty result or a lock state, not as exceptions. The descriptor a FolderLock
 * holds can serve RemoveStaleTemporaries and SyncFolder, which both take a negative one as "no
 * folder" and do nothing. The time helpers at the top serve RewriteInPlace, which must leave a
 * modification time that no earlier version had.
 */
#include "file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace grocer {

namespace {

// As the kernel's own limit for one path.
constexpr int MaxLinksFollowed = 40;
constexpr std::size_t TemporarySuffixLength = 6;

bool IsTemporaryCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Folder and base joined give the path back: "a/b/c.txt" splits into "a/b/" and "c.txt", "/x" into
// "/" and "x".
FilePlace PlaceOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool operator<=(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

const std::timespec& Later(const std::timespec& a, const std::timespec& b) {
  return a <= b ? b : a;
}

std::timespec OneNanosecondAfter(std::timespec time) {
  // Carries into the seconds: 5 s 999,999,999 ns becomes 6 s 0 ns.
  if (++time.tv_nsec == 1'000'000'000) {
    time.tv_nsec = 0;
    ++time.tv_sec;
  }
  return time;
}

std::vector<std::string> TemporariesIn(int folderFd, std::string_view base) {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so it gets a duplicate and folderFd stays open
  // with its lock. The duplicate shares the read position with folderFd, hence the rewind before
  // reading.
  const int listing = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
  if (!dir) {
    ::close(listing);
    return names;
  }
  ::rewinddir(dir.get());
  while (const dirent* entry = ::readdir(dir.get()))
    if (IsTemporaryNameOf(entry->d_name, base)) names.emplace_back(entry->d_name);
  return names;
}

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::Close() {
  if (fd_ < 0) return 0;
  // Cleared before the close, so that the destructor never closes the same number again, even when
  // this close fails.
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

std::optional<FilePlace> FollowLinks(const std::string& name, int* osError) {
  std::string path = name;
  char target[PATH_MAX];
  for (int followed = 0;; ++followed) {
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) {
      if (errno == EINVAL || errno == ENOENT) return PlaceOf(path);  // not a link, or none
      *osError = errno;
      return std::nullopt;
    }
    // readlink cuts a long target silently and adds no terminating zero, so a full buffer may hold
    // only part of a name.
    if (static_cast<std::size_t>(length) == sizeof target) {
      *osError = ENAMETOOLONG;
      return std::nullopt;
    }
    // Tested only once the path has proved to be a link again: a chain of 40 links is followed,
    // the 41st gives ELOOP.
    if (followed == MaxLinksFollowed) {
      *osError = ELOOP;
      return std::nullopt;
    }
    const std::string next(target, static_cast<std::size_t>(length));
    // A relative target counts from the link's own folder: "data/list" pointing to "../x/list"
    // becomes "data/../x/list".
    path = next.front() == '/' ? next : PlaceOf(path).folder.append(next);
  }
}

std::string TemporaryPattern(std::string_view base) {
  return "." + std::string(base) + ".XXXXXX";
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view base) {
  // For base "list.txt" the length must be 8 + 2 + 6 = 16, as in ".list.txt.aB3xY9". Checked
  // first, it keeps the indexing below in range.
  if (entry.size() != base.size() + 2 + TemporarySuffixLength) return false;
  if (entry.front() != '.' || entry.substr(1, base.size()) != base) return false;
  if (entry[base.size() + 1] != '.') return false;
  const auto suffix = entry.substr(base.size() + 2);
  return std::all_of(suffix.begin(), suffix.end(), IsTemporaryCharacter);
}

std::string JournalName(std::string_view base) {
  return "." + std::string(base) + ".journal";
}

FolderLock FolderLock::Acquire(const std::string& folder, std::chrono::milliseconds patience) {
  FolderLock lock;
  lock.folder_ = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The state starts as Unsupported, so an early return here or after a lock error reports just
  // that.
  if (!lock.folder_.IsOpen()) return lock;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(lock.folder_.Get(), LOCK_EX | LOCK_NB) == 0) {
      lock.state_ = State::Held;
      return lock;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return lock;  // ENOLCK, EINVAL...: no locks here
    // Looked at after an attempt, so even a patience of zero tries the lock once.
    if (std::chrono::steady_clock::now() >= deadline) break;
    const std::timespec pause{0, 10'000'000};
    if (::nanosleep(&pause, nullptr) != 0 && errno == EINTR) break;
  }
  lock.state_ = State::Busy;
  // A busy lock keeps no folder open, so FolderFd gives -1.
  lock.Release();
  return lock;
}

void RemoveStaleTemporaries(int folderFd, std::string_view base) {
  if (folderFd < 0) return;
  for (const std::string& name : TemporariesIn(folderFd, base)) {
    struct stat info {};
    // Looks at the entry itself: a link or folder that happens to have such a name stays.
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      ::unlinkat(folderFd, name.c_str(), 0);
  }
}

int SyncFolder(int folderFd) {
  if (folderFd < 0 || ::fsync(folderFd) == 0) return 0;
  return errno == EINVAL || errno == EROFS || errno == EOPNOTSUPP ? 0 : errno;
}

void KeepModifiedAfter(int fd, const std::timespec& notBefore) {
  struct stat info {};
  // An equal time is not late enough; only a strictly later one is left alone.
  if (::fstat(fd, &info) != 0 || !(info.st_mtim <= notBefore)) return;
  const std::timespec times[2] = {{0, UTIME_OMIT}, OneNanosecondAfter(notBefore)};
  ::futimens(fd, times);  // best effort: only the owner may set a time of their choice
}

int RewriteInPlace(int from, int to, const std::timespec& notBefore) {
  char chunk[16384];
  off_t offset = 0;
  for (;;) {
    // Reads from the descriptor's current position, so the caller must have it at the start; the
    // writes carry their own offsets and ignore the position of to.
    const ssize_t got = ::read(from, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote =
          ::pwrite(to, chunk + done, static_cast<std::size_t>(got - done), offset + done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return errno;
      done += wrote;
    }
    offset += got;
  }
  // Cut only after all the new bytes are written; this drops the old tail when the new contents
  // are shorter.
  if (::ftruncate(to, offset) != 0) return errno;
  // Readers that looked at the file while it was being rewritten saw a time no later
  // than its present one: the final version must differ from all of them.
  struct stat info {};
  if (::fstat(to, &info) != 0) return errno;
  KeepModifiedAfter(to, Later(info.st_mtim, notBefore));
  // Last, so that it covers the contents, the length and the time set above.
  return ::fsync(to) == 0 ? 0 : errno;
}

// Leaves the checksum unset, as stat knows nothing of the bytes.
FileVersion VersionOf(const struct stat& info) {
  return {true,
          static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace grocer
