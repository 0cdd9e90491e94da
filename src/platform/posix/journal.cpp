#include "journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "errors.h"
#include "file_locks.h"
#include "file_notices.h"
#include "journal_format.h"
#include "portability.h"
#include "save_hooks.h"

namespace grocer {

namespace {

// Far beyond any journal a save writes: a larger file by that name is not read at all.
constexpr off_t MaxJournalSize = off_t{64} << 20;
constexpr int SetAsideAttempts = 9;

// A rename keeps device and inode, so a journal has the same identity before and after it is set
// aside.
std::string IdentityOf(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

void Tell(JournalNotice::Kind kind, const TrustedPlace& place, const std::string& journal,
          const struct stat& info, const std::string& name) {
  AddJournalNotice({kind, name, place.folderName + journal}, IdentityOf(info));
}

// Renames the journal to a free name, never over anything; where the user may not (a
// sticky folder, another user's journal), or every such name is taken, it stays.
void SetAside(const TrustedPlace& place, int folderFd, const struct stat& info,
              const std::string& name) {
  const std::string journal = JournalName(place.base);
  const int folder = place.folder.Get();
  for (int attempt = 1; attempt <= SetAsideAttempts; ++attempt) {
    const std::string aside = SetAsideJournalName(place.base, attempt);
    struct stat taken {};
    if (::fstatat(folder, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT || ::renameat(folder, journal.c_str(), folder, aside.c_str()) != 0) {
      Tell(JournalNotice::Kind::LeftInPlace, place, journal, info, name);
      return;
    }
    SyncFolder(folderFd);
    Tell(JournalNotice::Kind::SetAside, place, aside, info, name);
    return;
  }
  Tell(JournalNotice::Kind::NoNameFree, place, journal, info, name);
}

bool IsPermissionError(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// A journal as found: what it holds when it is a regular file that the user or the
// file's owner wrote and its header, read first, lets it be the cut-off rewrite of the
// file (status file) as it is now; so that a journal that cannot be never costs a read
// of the file.
struct FoundJournal {
  std::optional<std::string> bytes;
  bool unreadable = false;  // the owner's, but this user may not read it
};

bool HeaderFits(int journal, const struct stat& opened, const struct stat& file) {
  std::string header(JournalHeaderSize, '\0');
  if (::pread(journal, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
    return false;
  const auto parsed = ParseJournalHeader(header);
  return parsed && MayBeJournalOf(*parsed, static_cast<std::uint64_t>(opened.st_size),
                                  static_cast<std::uint64_t>(file.st_dev),
                                  static_cast<std::uint64_t>(file.st_ino),
                                  static_cast<std::uint64_t>(file.st_size));
}

FoundJournal ReadTrustedJournal(int folder, const std::string& journal, const struct stat& info,
                                const struct stat& file) {
  const bool trusted = info.st_uid == ::geteuid() || info.st_uid == file.st_uid;
  if (!trusted || !S_ISREG(info.st_mode) || info.st_size > MaxJournalSize) return {};
  const FileDescriptor found(
      ::openat(folder, journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!found.IsOpen()) return {std::nullopt, IsPermissionError(errno)};
  struct stat opened {};
  if (::fstat(found.Get(), &opened) != 0 || opened.st_ino != info.st_ino ||
      opened.st_dev != info.st_dev || !HeaderFits(found.Get(), opened, file))
    return {};
  std::string bytes;
  if (ReadWhole(found.Get(), bytes) != 0) return {};
  return {std::move(bytes)};
}

// The new contents of the journal found when it is whole and the cut-off rewrite of
// current, the file's contents, read here; nothing otherwise.
std::optional<std::string> ApplicableContents(const FoundJournal& found, int target,
                                              const struct stat& file, std::string& current,
                                              const std::string& name) {
  if (!found.bytes) return std::nullopt;
  if (const int error = ReadWhole(target, current)) RaiseOsError(error, IoOperation::Read, name);
  const auto contents = JournalledContents(*found.bytes, file.st_dev, file.st_ino, current);
  return contents ? std::optional<std::string>(*contents) : std::nullopt;
}

// The journal a mark names, when a walk by trusted links only leads to an entry with a
// journal's name; what it holds as ReadTrustedJournal finds it for file.
struct MarkedJournal {
  TrustedPlace place;
  FoundJournal found;
};

std::optional<MarkedJournal> FindMarkedJournal(const RewriteMarker& marker,
                                               const struct stat& file) {
  TrustedPlace place;
  try {
    place = FollowTrustedLinks(marker.journal);
  } catch (const RuntimeError&) {
    return std::nullopt;  // another user's link on the way
  }
  if (place.error != 0 || !place.entry || !IsJournalName(place.base)) return std::nullopt;
  FoundJournal found = ReadTrustedJournal(place.folder.Get(), place.base, *place.entry, file);
  return MarkedJournal{std::move(place), std::move(found)};
}

// Whether the file is the new contents the mark gives: a rewrite done, its mark left.
bool IsWholeAsMarked(int fd, const struct stat& file, const RewriteMarker& marker) {
  if (static_cast<std::uint64_t>(file.st_size) != marker.newSize) return false;
  return VersionWithChecksum(fd).checksum == marker.newChecksum;
}

// Whether the mark on target names the journal with status journal.
bool MarkNames(int target, const struct stat& journal) {
  const auto marker = RewriteMarkerOf(target);
  if (!marker) return false;
  try {
    const TrustedPlace place = FollowTrustedLinks(marker->journal);
    return place.error == 0 && place.entry && place.entry->st_dev == journal.st_dev &&
           place.entry->st_ino == journal.st_ino;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace

std::optional<RewriteMarker> RewriteMarkerOf(int fd) {
  const auto value = FileAttribute(fd, RewriteMarkerAttribute, MaxRewriteMarkerSize);
  return value ? ParseRewriteMarker(*value) : std::nullopt;
}

bool MarkRewrite(int fd, const RewriteMarker& marker) {
  return SetFileAttribute(fd, RewriteMarkerAttribute, RewriteMarkerText(marker)) == 0 &&
         SyncToStorage(fd) == 0;
}

void UnmarkRewrite(int fd) {
  RemoveFileAttribute(fd, RewriteMarkerAttribute);
}

MarkedVersion ProveMarkedVersion(int fd, const struct stat& file, const std::string& name) {
  const auto marker = RewriteMarkerOf(fd);
  if (!marker || IsWholeAsMarked(fd, file, *marker)) return {marker.has_value(), std::nullopt};
  const auto journal = FindMarkedJournal(*marker, file);
  if (!journal) return {};
  std::string current;
  return {false, ApplicableContents(journal->found, fd, file, current, name)};
}

MarkedRewrite CompleteMarkedRewrite(const TrustedPlace& place, const std::string& name,
                                    std::chrono::milliseconds patience) {
  const FileDescriptor target(::openat(place.folder.Get(), place.base.c_str(),
                                       O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat file {};
  if (!target.IsOpen() || ::fstat(target.Get(), &file) != 0 || !S_ISREG(file.st_mode))
    return MarkedRewrite::Left;
  if (LockDescriptor(target.Get(), LOCK_EX, patience) == LockState::Busy)
    return MarkedRewrite::Busy;
  const auto marker = RewriteMarkerOf(target.Get());
  if (!marker) return MarkedRewrite::Done;  // completed meanwhile by another name
  if (IsWholeAsMarked(target.Get(), file, *marker)) {
    UnmarkRewrite(target.Get());
    return MarkedRewrite::Done;
  }
  const auto journal = FindMarkedJournal(*marker, file);
  if (!journal) return MarkedRewrite::Left;
  std::string current;
  const auto contents = ApplicableContents(journal->found, target.Get(), file, current, name);
  if (!contents) return MarkedRewrite::Left;
  if (current != *contents) {
    const RewriteResult rewrite =
        RewriteInPlace(target.Get(), *contents, current.size(), ModifiedTime(file), name);
    if (rewrite.error != 0) RaiseOsError(rewrite.error, IoOperation::Write, name);
  }
  const TrustedPlace& at = journal->place;
  if (::unlinkat(at.folder.Get(), at.base.c_str(), 0) == 0) {
    const FileDescriptor folder(::openat(at.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (const int error = SyncFolder(folder.Get())) RaiseOsError(error, IoOperation::Write, name);
  } else {
    Tell(JournalNotice::Kind::NotRemoved, at, at.base, *at.entry, name);
  }
  UnmarkRewrite(target.Get());
  return MarkedRewrite::Done;
}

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

std::optional<std::string> JournalledNewContents(const TrustedPlace& place, int fd,
                                                 const struct stat& file, const std::string& name) {
  const std::string journal = JournalName(place.base);
  struct stat info {};
  if (::fstatat(place.folder.Get(), journal.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  std::string current;
  return ApplicableContents(ReadTrustedJournal(place.folder.Get(), journal, info, file), fd, file,
                            current, name);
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
  // Completed meanwhile through another name, by the mark on the file.
  struct stat still {};
  if (::fstatat(folder, journal.c_str(), &still, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    return;
  const FoundJournal found = ReadTrustedJournal(folder, journal, info, file);
  if (found.unreadable) {
    Tell(JournalNotice::Kind::LeftInPlace, place, journal, info, name);
    return;
  }
  std::string current;
  const auto contents = ApplicableContents(found, target.Get(), file, current, name);
  if (!contents) {
    // The file as it is, told of: a mark naming this journal would hold it torn for good.
    if (MarkNames(target.Get(), info)) UnmarkRewrite(target.Get());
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
  } else if (const int error = SyncFolder(folderFd)) {
    RaiseOsError(error, IoOperation::Write, name);
  }
  UnmarkRewrite(target.Get());
}

}  // namespace grocer
