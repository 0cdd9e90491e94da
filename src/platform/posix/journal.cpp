#include "journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "errors.h"
#include "file_locks.h"
#include "journal_format.h"
#include "portability.h"

namespace grocer {

namespace {

// Far beyond any journal a save writes: a larger file by that name is not read at all.
constexpr off_t MaxJournalSize = off_t{64} << 20;
constexpr int SetAsideAttempts = 9;

std::string IdentityOf(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

void Tell(JournalNotice::Kind kind, const TrustedPlace& place, const std::string& journal,
          const struct stat& info, const std::string& name) {
  AddJournalNotice({kind, name, place.folderName + journal}, IdentityOf(info));
}

// Renames the journal to a free name, never over anything; where the user may not (a
// sticky folder, another user's journal), it stays.
void SetAside(const TrustedPlace& place, int folderFd, const struct stat& info,
              const std::string& name) {
  const std::string journal = JournalName(place.base);
  const int folder = place.folder.Get();
  for (int attempt = 1; attempt <= SetAsideAttempts; ++attempt) {
    const std::string aside = SetAsideJournalName(place.base, attempt);
    struct stat taken {};
    if (::fstatat(folder, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT || ::renameat(folder, journal.c_str(), folder, aside.c_str()) != 0) break;
    SyncFolder(folderFd);
    Tell(JournalNotice::Kind::SetAside, place, aside, info, name);
    return;
  }
  Tell(JournalNotice::Kind::LeftInPlace, place, journal, info, name);
}

bool IsPermissionError(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// A journal as found: what it holds when it is a regular file that the user or the
// file's owner wrote.
struct FoundJournal {
  std::optional<std::string> bytes;
  bool unreadable = false;  // the owner's, but this user may not read it
};

FoundJournal ReadTrustedJournal(int folder, const std::string& journal, const struct stat& info,
                                uid_t fileOwner) {
  const bool trusted = info.st_uid == ::geteuid() || info.st_uid == fileOwner;
  if (!trusted || !S_ISREG(info.st_mode) || info.st_size > MaxJournalSize) return {};
  const FileDescriptor file(
      ::openat(folder, journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) return {std::nullopt, IsPermissionError(errno)};
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0 || opened.st_ino != info.st_ino ||
      opened.st_dev != info.st_dev)
    return {};
  std::string bytes;
  if (ReadWhole(file.Get(), bytes) != 0) return {};
  return {std::move(bytes)};
}

}  // namespace

RewriteResult RewriteInPlace(int target, std::string_view contents, std::uint64_t oldSize,
                             const std::timespec& notBefore, const std::string& name) {
  const std::size_t kept = std::min<std::uint64_t>(contents.size(), oldSize);
  if (contents.size() > kept) {
    int error = InjectedFault(SaveStep::MakeRoom, name);
    if (error == 0) error = WriteAllAt(target, contents.substr(kept), static_cast<off_t>(kept));
    if (error == 0 && SyncToStorage(target) != 0) error = errno;
    if (error != 0) {
      const bool back =
          ::ftruncate(target, static_cast<off_t>(oldSize)) == 0 && SyncToStorage(target) == 0;
      return {error, back};
    }
  }
  int error = InjectedFault(SaveStep::Rewrite, name);
  if (error == 0) error = WriteAllAt(target, contents.substr(0, kept), 0);
  if (error == 0 && contents.size() < oldSize &&
      ::ftruncate(target, static_cast<off_t>(contents.size())) != 0)
    error = errno;
  if (error == 0) {
    KeepModifiedAfter(target, notBefore);
    if (SyncToStorage(target) != 0) error = errno;
  }
  return {error, false};
}

std::string JournalIdentity(const TrustedPlace& place) {
  struct stat info {};
  const bool found = ::fstatat(place.folder.Get(), JournalName(place.base).c_str(), &info,
                               AT_SYMLINK_NOFOLLOW) == 0;
  return found ? IdentityOf(info) : std::string();
}

void RecoverJournal(const TrustedPlace& place, int folderFd, const std::string& name) {
  const std::string journal = JournalName(place.base);
  const int folder = place.folder.Get();
  struct stat info {};
  if (::fstatat(folder, journal.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  const FileDescriptor target(::openat(folder, place.base.c_str(),
                                       O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat file {};
  if (!target.IsOpen()) {
    // Not this user's to complete; the file's owner will, if it is theirs.
    if (IsPermissionError(errno)) {
      Tell(JournalNotice::Kind::LeftInPlace, place, journal, info, name);
    } else {
      SetAside(place, folderFd, info, name);
    }
    return;
  }
  if (::fstat(target.Get(), &file) != 0 || !S_ISREG(file.st_mode)) {
    SetAside(place, folderFd, info, name);
    return;
  }
  // No reader may see the file while it is completed, nor a rewrite run beside it.
  if (LockDescriptor(target.Get(), LOCK_EX, CurrentSaveHooks().lockPatience) == LockState::Busy)
    return;
  const FoundJournal found = ReadTrustedJournal(folder, journal, info, file.st_uid);
  if (found.unreadable) {
    Tell(JournalNotice::Kind::LeftInPlace, place, journal, info, name);
    return;
  }
  std::string current;
  if (const int error = ReadWhole(target.Get(), current))
    RaiseOsError(error, IoOperation::Read, name);
  const auto contents = found.bytes
                            ? JournalledContents(*found.bytes, file.st_dev, file.st_ino, current)
                            : std::nullopt;
  if (!contents) {
    SetAside(place, folderFd, info, name);
    return;
  }
  if (current != *contents) {
    const RewriteResult rewrite =
        RewriteInPlace(target.Get(), *contents, current.size(), ModifiedTime(file), name);
    if (rewrite.error != 0) RaiseOsError(rewrite.error, IoOperation::Write, name);
  }
  if (::unlinkat(folder, journal.c_str(), 0) != 0) {
    Tell(JournalNotice::Kind::NotRemoved, place, journal, info, name);
    return;
  }
  if (const int error = SyncFolder(folderFd)) RaiseOsError(error, IoOperation::Write, name);
}

}  // namespace grocer
