/*
 * Takes flock locks with bounded patience and puts into words who holds one. A single non-blocking
 * attempt is handed to WaitForLock, and a folder is locked the same way through a descriptor of
 * its own. The description goes from the file's status to a pid in the table of locks, then to
 * that process's owner and executable under /proc; without a pid or an owner it is empty.
 */
#include "file_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grocer {

LockState LockDescriptor(int fd, int operation, std::chrono::milliseconds patience) {
  return WaitForLock(patience, [fd, operation] {
    for (;;) {
      if (::flock(fd, operation | LOCK_NB) == 0) return LockState::Held;
      if (errno == EWOULDBLOCK) return LockState::Busy;
      // A signal (EINTR) only repeats the attempt; any other error means waiting would not help,
      // so it is not reported as Busy.
      if (errno != EINTR) return LockState::Unsupported;  // ENOLCK, EINVAL...
    }
  });
}

FolderLock FolderLock::Acquire(int folderFd, std::chrono::milliseconds patience, int operation) {
  FolderLock lock;
  // Opening "." makes a new open file, which flock ties the lock to; a dup would share its lock
  // with folderFd.
  lock.folder_ = FileDescriptor(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock.folder_.IsOpen()) return lock;
  lock.state_ = LockDescriptor(lock.folder_.Get(), operation, patience);
  // Only Busy closes the folder: where locks are unsupported it stays open, so FolderFd() still
  // serves for the fsync.
  if (lock.state_ == LockState::Busy) lock.Release();
  return lock;
}

namespace {

// A device as the table of locks names it: major and minor in hex, as Linux splits them.
std::string DeviceText(dev_t device) {
  const auto value = static_cast<unsigned long long>(device);
  // Device 0x10302 gives major 0x103 and minor 0x02, so "103:02:".
  const unsigned long long major = ((value >> 8) & 0xfffULL) | ((value >> 32) & ~0xfffULL);
  const unsigned long long minor = (value & 0xffULL) | ((value >> 12) & ~0xffULL);
  char text[64];
  std::snprintf(text, sizeof text, "%02llx:%02llx:", major, minor);
  return text;
}

// The words of one line, split at blanks.
std::vector<std::string_view> WordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = std::min(line.find(' '), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

// The process holding a lock of the file, as the system's table of locks (/proc/locks,
// where there is one) gives it; its lines that wait for a lock are left out. A line:
// "1: FLOCK  ADVISORY  WRITE 4242 fe:00:5309133 0 EOF", the pid, then the file.
std::optional<long> LockHolderPid(const struct stat& locked) {
  const FileDescriptor table(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
  std::string text;
  char piece[4096];
  for (ssize_t got = 0; table.IsOpen() && (got = ReadSome(table.Get(), piece, sizeof piece)) > 0;)
    text.append(piece, static_cast<std::size_t>(got));
  const std::string file = DeviceText(locked.st_dev) + std::to_string(locked.st_ino);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    const auto words = WordsOf(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // The count comes first, so that words[5] exists; "->" in the second place marks a waiter.
    if (words.size() < 6 || words[1] == "->" || words[5] != file) continue;
    long pid = 0;
    const auto [at, error] =
        std::from_chars(words[4].data(), words[4].data() + words[4].size(), pid);
    if (error == std::errc() && at == words[4].data() + words[4].size()) return pid;
  }
  return std::nullopt;
}

std::string ExecutableOf(const std::string& process) {
  char target[PATH_MAX];
  // readlink adds no terminating zero, so the length alone ends the text.
  const ssize_t length = ::readlink((process + "/exe").c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

std::string DescribeLockHolder(const struct stat& locked) {
  const auto pid = LockHolderPid(locked);
  if (!pid) return {};
  const std::string process = "/proc/" + std::to_string(*pid);
  struct stat owner {};
  // The holder may have exited since the table was read; its folder is then gone.
  if (::stat(process.c_str(), &owner) != 0) return {};
  const struct passwd* user = ::getpwuid(owner.st_uid);
  const std::string who =
      user != nullptr ? std::string(user->pw_name) : "number " + std::to_string(owner.st_uid);
  const std::string program = ExecutableOf(process);
  // Two unreadable links would compare equal as empty strings, hence the first test.
  if (!program.empty() && program == ExecutableOf("/proc/self"))
    return "another copy of the program, of user " + who;
  return "a process of user " + who + " (" + std::to_string(*pid) + ")";
}

}  // namespace grocer
