// The save of one file on POSIX, from the folder lock to the contents put in place.
//
// A save normally writes a temporary beside the target and renames it over the target.
// That would split a file with a second hard link into two, and would give the file
// the saver's group where the saver may not set the old one (which shuts the rest of a
// household out of a shared file). Such files are rewritten in place instead, made
// crash-safe by a journal: the new contents and the old ones are committed under the
// name ".<base>.journal" first, then copied into the target, then the journal goes. The
// file's own lock keeps readers and other rewrites out meanwhile, whatever name they
// come by. A read or save that finds a journal completes that copy first, but only when
// the journal is provably that save of the file as it is now (journal.h).
//
// Everything happens through the target's folder held open (link_trust.h), so a folder
// swapped for a link meanwhile cannot send the save elsewhere.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "atomic_save.h"
#include "errors.h"
#include "file_locks.h"
#include "journal.h"
#include "journal_format.h"
#include "textfile.h"

namespace grocer {

namespace {

constexpr int OwnTemporaryFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

bool IsOwnLeftover(int folder, const std::string& temporary) {
  struct stat info {};
  return ::fstatat(folder, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

class PosixSave final : public AtomicFileWriter::Save {
 public:
  using Save::Save;
  ~PosixSave() override { Abandon(); }

  void Begin();
  bool IsBusy() const override { return lock.Status() == LockState::Busy; }
  void WriteContents(std::string_view bytes) override;
  SaveOutcome Finish() override;

 private:
  void OpenTarget();
  void CreateTemporary();
  int OpenTemporary();
  bool KeepOwnerAndGroup();
  void Write(std::string_view text);
  FileVersion CurrentVersion();
  SaveOutcome FinishInPlace();
  void CloseTemporary();
  void PutInPlace(const std::string& destination);
  void Sync() const;
  void Abandon();

  TrustedPlace place;
  FolderLock lock;
  std::optional<struct stat> old;  // the target before the save, when there is one
  FileDescriptor target;           // the old target, open for reading and writing
  FileDescriptor temporary;
  std::string temporaryName;  // in place.folder; empty once renamed or removed
  bool inPlace = false;
  std::string contents;  // the new contents, kept for a rewrite in place
};

void PosixSave::Begin() {
  place = FollowTrustedLinks(name);
  if (place.error != 0) RaiseOsError(place.error, IoOperation::Open, name);
  if (!place.entry && place.linked) RaiseRuntimeError(AccessDenied, name + " (link to no file)");
  lock = FolderLock::Acquire(place.folder.Get(), CurrentSaveHooks().lockPatience);
  if (lock.Status() == LockState::Busy) return;
  RecoverJournal(place, lock.FolderFd(), name);
  OpenTarget();
  CreateTemporary();
}

// Refuses what a save must not replace: anything but a regular file, or a file the
// user may not write (opening it for writing asks the system, ACLs and all).
void PosixSave::OpenTarget() {
  if (!place.entry) return;  // a new file
  if (!S_ISREG(place.entry->st_mode)) RaiseRuntimeError(AccessDenied, name);
  target = FileDescriptor(::openat(place.folder.Get(), place.base.c_str(),
                                   O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!target.IsOpen()) {
    if (errno == ENOENT) return;                                // gone meanwhile: a new file
    if (errno == ELOOP) RaiseRuntimeError(AccessDenied, name);  // a link now
    RaiseOsError(errno, IoOperation::Open, name);
  }
  struct stat info {};
  if (::fstat(target.Get(), &info) != 0) RaiseOsError(errno, IoOperation::Open, name);
  if (!S_ISREG(info.st_mode)) RaiseRuntimeError(AccessDenied, name);
  old = info;
}

// Under the folder lock the temporary has a fixed name per user and file, so that the
// leftover of a killed save is known for what it is and removed, and nothing else is.
int PosixSave::OpenTemporary() {
  const int folder = place.folder.Get();
  if (lock.IsHeld()) {
    temporaryName = TemporaryName(place.base, ::geteuid());
    int fd = ::openat(folder, temporaryName.c_str(), OwnTemporaryFlags, 0600);
    if (fd < 0 && errno == EEXIST && IsOwnLeftover(folder, temporaryName) &&
        ::unlinkat(folder, temporaryName.c_str(), 0) == 0)
      fd = ::openat(folder, temporaryName.c_str(), OwnTemporaryFlags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // Without the lock another copy may be writing that name; or something that is not
  // this user's has it.
  for (int attempt = 0;; ++attempt) {
    temporaryName = "." + place.base + RandomTemporarySuffix(::geteuid());
    const int fd = ::openat(folder, temporaryName.c_str(), OwnTemporaryFlags, 0600);
    if (fd >= 0 || errno != EEXIST || attempt == 9) return fd;
  }
}

void PosixSave::CreateTemporary() {
  int fault = InjectedFault(SaveStep::Create, name);
  if (fault == 0) {
    temporary = FileDescriptor(OpenTemporary());
    if (!temporary.IsOpen()) fault = errno;
  }
  if (fault != 0) {
    temporaryName.clear();
    RaiseOsError(fault, IoOperation::Open, name);
  }
  if (!old) {
    // New files get the usual permissions, not the temporary's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temporary.Get(), 0666 & ~mask);
    return;
  }
  const bool groupKept = KeepOwnerAndGroup();
  inPlace = old->st_nlink > 1 || !groupKept;
  // Set after the owner, which clears set-id bits. A journal that has not the file's
  // group does not let the saver's group read what the file's group alone may; and no
  // one else may write it.
  const mode_t mode = old->st_mode & 07777;
  const mode_t group = groupKept ? mode : mode & ~(S_IRWXG | S_ISGID);
  ::fchmod(temporary.Get(), inPlace ? group & 0644 : group);
  if (inPlace) Write(JournalHeaderText({}));  // room for the header, written at the end
}

// The old owner and group where the user may set them, else the old group alone. True
// when the temporary has the old group.
bool PosixSave::KeepOwnerAndGroup() {
  struct stat info {};
  if (::fstat(temporary.Get(), &info) != 0) return false;
  if (info.st_uid == old->st_uid && info.st_gid == old->st_gid) return true;
  if (::fchown(temporary.Get(), old->st_uid, old->st_gid) == 0) return true;
  return ::fchown(temporary.Get(), static_cast<uid_t>(-1), old->st_gid) == 0;
}

void PosixSave::Write(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    int fault = InjectedFault(SaveStep::Write, name);
    ssize_t wrote = -1;
    if (fault == 0) {
      wrote = ::write(temporary.Get(), text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) fault = errno;
    }
    if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
    done += static_cast<std::size_t>(wrote);
  }
}

void PosixSave::WriteContents(std::string_view bytes) {
  if (inPlace) contents += bytes;
  Write(bytes);
}

// The version the file has now, under the folder lock: the checksum is read only when
// the cheaper fields leave it open.
FileVersion PosixSave::CurrentVersion() {
  struct stat info {};
  if (::fstatat(place.folder.Get(), place.base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return FileVersion{};
    RaiseOsError(errno, IoOperation::Open, name);
  }
  FileVersion version = VersionOf(info);
  if (!S_ISREG(info.st_mode) || !expected || !SameCheapFields(version, *expected)) return version;
  if (old && old->st_ino == info.st_ino && old->st_dev == info.st_dev)
    return VersionWithChecksum(target.Get());
  const FileDescriptor file(::openat(place.folder.Get(), place.base.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return file.IsOpen() ? VersionWithChecksum(file.Get()) : version;
}

SaveOutcome PosixSave::Finish() {
  if (inPlace) return FinishInPlace();
  if (expected && CurrentVersion() != *expected) {
    Abandon();
    return SaveOutcome::ChangedElsewhere;
  }
  // Successive saves differ in time even within one tick of the file system's clock.
  if (old) KeepModifiedAfter(temporary.Get(), old->st_mtim);
  CloseTemporary();
  PutInPlace(place.base);
  Sync();
  lock.Release();
  return SaveOutcome::Saved;
}

// Under the file's own lock: the version check, the journal committed, the rewrite.
SaveOutcome PosixSave::FinishInPlace() {
  const std::chrono::milliseconds patience = CurrentSaveHooks().lockPatience;
  if (LockDescriptor(target.Get(), LOCK_EX, patience) == LockState::Busy) {
    Abandon();
    return SaveOutcome::Busy;
  }
  if (expected && CurrentVersion() != *expected) {
    Abandon();
    return SaveOutcome::ChangedElsewhere;
  }
  std::string oldContents;
  if (const int error = ReadWhole(target.Get(), oldContents))
    RaiseOsError(error, IoOperation::Read, name);
  Write(oldContents);
  const JournalHeader header{static_cast<std::uint64_t>(old->st_dev),
                             static_cast<std::uint64_t>(old->st_ino),
                             contents.size(),
                             checksum.Value(),
                             oldContents.size(),
                             ChecksumOf(oldContents)};
  if (const int error = WriteAllAt(temporary.Get(), JournalHeaderText(header), 0))
    RaiseOsError(error, IoOperation::Write, name);
  CloseTemporary();
  const std::string journal = JournalName(place.base);
  PutInPlace(journal);
  Sync();  // the commit point: from here on the new contents survive a crash
  const RewriteResult rewrite =
      RewriteInPlace(target.Get(), contents, oldContents.size(), old->st_mtim, name);
  if (rewrite.rolledBack) {
    ::unlinkat(place.folder.Get(), journal.c_str(), 0);
    Sync();
  }
  if (rewrite.error != 0) RaiseOsError(rewrite.error, IoOperation::Write, name);
  struct stat info {};
  if (::fstat(target.Get(), &info) != 0) RaiseOsError(errno, IoOperation::Write, name);
  saved = VersionOf(info);
  saved.checksum = checksum.Value();
  int fault = InjectedFault(SaveStep::RemoveJournal, name);
  if (fault == 0 && ::unlinkat(place.folder.Get(), journal.c_str(), 0) != 0) fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
  Sync();
  target.Close();
  lock.Release();
  return SaveOutcome::Saved;
}

// Flushed to disk and closed; for a new file, its version taken.
void PosixSave::CloseTemporary() {
  int fault = InjectedFault(SaveStep::Flush, name);
  if (fault == 0 && ::fsync(temporary.Get()) != 0) fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
  struct stat info {};
  if (!inPlace && ::fstat(temporary.Get(), &info) == 0) {
    saved = VersionOf(info);
    saved.checksum = checksum.Value();
  }
  fault = InjectedFault(SaveStep::Close, name);
  if (const int error = temporary.Close(); error != 0 && fault == 0) fault = error;
  if (fault != 0) RaiseOsError(fault, IoOperation::Close, name);
}

void PosixSave::PutInPlace(const std::string& destination) {
  const int folder = place.folder.Get();
  int fault = InjectedFault(SaveStep::Rename, name);
  if (fault == 0 && ::renameat(folder, temporaryName.c_str(), folder, destination.c_str()) != 0)
    fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
  temporaryName.clear();
}

void PosixSave::Sync() const {
  if (const int error = SyncFolder(lock.FolderFd())) RaiseOsError(error, IoOperation::Write, name);
}

void PosixSave::Abandon() {
  temporary.Close();
  if (!temporaryName.empty()) ::unlinkat(place.folder.Get(), temporaryName.c_str(), 0);
  temporaryName.clear();
  target.Close();
  lock.Release();
}

}  // namespace

std::unique_ptr<AtomicFileWriter::Save> BeginSave(const std::string& name,
                                                  std::optional<FileVersion> expected) {
  auto save = std::make_unique<PosixSave>(name, expected);
  save->Begin();
  return save;
}

void RecoverInterruptedSave(const std::string& name) {
  const TrustedPlace place = FollowTrustedLinks(name);
  if (place.error != 0 || JournalIdentity(place).empty()) return;  // the read reports it
  const FolderLock lock = FolderLock::Acquire(place.folder.Get(), CurrentSaveHooks().lockPatience);
  if (lock.Status() == LockState::Busy) return;
  RecoverJournal(place, lock.FolderFd(), name);
}

}  // namespace grocer
