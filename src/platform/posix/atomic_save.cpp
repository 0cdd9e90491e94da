// The system calls of a save on POSIX (the steps are atomic_save.h's).
//
// A save normally writes a temporary beside the target and renames it over the target.
// That would split a file with a second hard link into two, and would give the file
// the saver's group where the saver may not set the old one (which shuts the rest of a
// household out of a shared file). Such files are rewritten in place instead, made
// crash-safe by a journal: the new contents and the old ones are committed under the
// name ".<base>.journal" first, then copied into the target, then the journal goes. The
// file's own lock keeps readers and other rewrites out meanwhile, whatever name they
// come by. A read or save that finds a journal completes that copy first, but only when
// the journal is provably that save of the file as it is now (journal.h). Before the
// copy starts the file itself is marked with where its journal is, so that a read or save
// by another of its names, in another folder, finds it too; the mark goes last.
//
// Everything happens through the target's folder held open (link_trust.h), so a folder
// swapped for a link meanwhile cannot send the save elsewhere.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>

#include "atomic_save.h"
#include "atomic_writer.h"
#include "backup_file.h"
#include "errors.h"
#include "file_locks.h"
#include "journal.h"
#include "journal_format.h"
#include "portability.h"
#include "save_hooks.h"
#include "temporary_file.h"
#include "text_reader.h"

namespace grocer {

namespace {

class PosixSaveCalls final : public SaveCalls {
 public:
  explicit PosixSaveCalls(const std::string& name) : name_(name) {}

  void FollowLinks() override;
  LockState TakeSaveLock(std::chrono::milliseconds patience) override;
  void RecoverCutOffSave() override { RecoverJournal(place_, lock_.FolderFd(), name_); }
  void OpenFile() override;
  void CreateTemporary() override;
  std::string Preamble() override { return inPlace_ ? JournalHeaderText({}) : std::string(); }
  void NoteContents(std::string_view bytes) override;
  std::size_t WriteSome(std::string_view bytes) override;
  LockState LockFile(std::chrono::milliseconds patience) override;
  FileVersion CurrentVersion(const FileVersion& expected) override;
  std::string Postscript() override;
  void Seal(std::uint64_t contentsSize, std::uint64_t checksum) override;
  void Flush() override;
  void CloseTemporary() override;
  std::string BaseName() const override { return place_.base; }
  std::string PathBeside(const std::string& name) const override {
    return place_.folderName + name;
  }
  std::optional<BackupEntry> FindBackup(const std::string& backup) const override;
  int KeepBackup(const std::string& backup) override;
  void RemoveBackup(const std::string& backup) override {
    grocer::RemoveBackup(place_.folder.Get(), backup);
  }
  void PutInPlace() override;
  void SyncFolder() override;
  bool RewritesInPlace() const override { return inPlace_; }
  void RewriteFile() override;
  void RemoveJournal() override;
  FileVersion SavedVersion() override { return saved_; }
  void Release() override;
  void Abandon() override;

 private:
  bool HasSecondName() const;
  void RemoveBackupMade();
  void MarkRewrite();

  const std::string& name_;
  TrustedPlace place_;
  FolderLock lock_;
  std::optional<struct stat> old_;  // the file before the save, when there is one
  FileDescriptor target_;           // the old file, open for reading and writing
  FileDescriptor temporary_;
  std::string temporaryName_;  // in place_.folder; empty once renamed or removed
  std::string backupMade_;     // the backup this save made, if any
  bool committed_ = false;     // the new contents are in place, or their journal
  bool inPlace_ = false;
  std::string contents_;     // the new contents, kept for a rewrite in place
  std::string oldContents_;  // the same of the old ones
  FileVersion saved_;
};

void PosixSaveCalls::FollowLinks() {
  RefusingTheSave([this] { place_ = FollowTrustedLinks(name_); });  // another user's link
  if (place_.error != 0) RaiseOsError(place_.error, IoOperation::Open, name_);
  if (!place_.entry && place_.linked) RaiseSaveRefused(name_ + " (link to no file)");
}

LockState PosixSaveCalls::TakeSaveLock(std::chrono::milliseconds patience) {
  lock_ = FolderLock::Acquire(place_.folder.Get(), patience);
  return lock_.Status();
}

// Refuses what a save must not replace: anything but a regular file, or a file the
// user may not write (opening it for writing asks the system, ACLs and all).
void PosixSaveCalls::OpenFile() {
  if (!place_.entry) return;  // a new file
  if (!S_ISREG(place_.entry->st_mode)) RaiseSaveRefused(name_);
  target_ = FileDescriptor(::openat(place_.folder.Get(), place_.base.c_str(),
                                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!target_.IsOpen()) {
    if (errno == ENOENT) return;                  // gone meanwhile: a new file
    if (errno == ELOOP) RaiseSaveRefused(name_);  // a link now
    RaiseOsError(errno, IoOperation::Open, name_);
  }
  // A rewrite through another name cut off: completed first, as a reader by it would.
  if (RewriteMarkerOf(target_.Get()))
    CompleteMarkedRewrite(place_, name_, CurrentSaveHooks().lockPatience);
  struct stat info {};
  if (::fstat(target_.Get(), &info) != 0) RaiseOsError(errno, IoOperation::Open, name_);
  if (!S_ISREG(info.st_mode)) RaiseSaveRefused(name_);
  old_ = info;
}

void PosixSaveCalls::CreateTemporary() {
  temporary_ = FileDescriptor(
      OpenOwnTemporary(place_.folder.Get(), place_.base, lock_.IsHeld(), temporaryName_));
  if (!temporary_.IsOpen()) {
    const int error = errno;
    temporaryName_.clear();
    RaiseOsError(error, IoOperation::Open, name_);
  }
  if (!old_) {
    // New files get the usual permissions, not the temporary's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temporary_.Get(), 0666 & ~mask);
    return;
  }
  const bool groupKept = KeepOwnerAndGroup(temporary_.Get(), *old_);
  inPlace_ = HasSecondName() || !groupKept;
  // Set after the owner, which clears set-id bits. A journal that has not the file's
  // group does not let the saver's group read what the file's group alone may; and no
  // one else may write it.
  const mode_t mode = old_->st_mode & 07777;
  const mode_t group = groupKept ? mode : mode & ~(S_IRWXG | S_ISGID);
  ::fchmod(temporary_.Get(), inPlace_ ? group & 0644 : group);
}

// A name of the file but the one saved through: a second name of the user's, which a
// save keeps by rewriting the file in place. The backup's name is none: a save killed
// after it linked the old file as the backup leaves that.
bool PosixSaveCalls::HasSecondName() const {
  if (old_->st_nlink <= 1) return false;
  if (old_->st_nlink > 2) return true;
  const std::optional<BackupEntry> backup = FindBackup(BackupName(place_.base));
  return !backup || !backup->sameFile;
}

void PosixSaveCalls::NoteContents(std::string_view bytes) {
  if (inPlace_) contents_ += bytes;
}

std::size_t PosixSaveCalls::WriteSome(std::string_view bytes) {
  for (;;) {
    const ssize_t wrote = ::write(temporary_.Get(), bytes.data(), bytes.size());
    if (wrote >= 0) return static_cast<std::size_t>(wrote);
    if (errno != EINTR) RaiseOsError(errno, IoOperation::Write, name_);
  }
}

// A rewrite in place holds the file's own lock, which readers by any of its names share.
LockState PosixSaveCalls::LockFile(std::chrono::milliseconds patience) {
  return inPlace_ ? LockDescriptor(target_.Get(), LOCK_EX, patience) : LockState::Held;
}

// The version the file has now, under the folder lock: the checksum is read only when
// the cheaper fields leave it open.
FileVersion PosixSaveCalls::CurrentVersion(const FileVersion& expected) {
  struct stat info {};
  if (::fstatat(place_.folder.Get(), place_.base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return FileVersion{};
    RaiseOsError(errno, IoOperation::Open, name_);
  }
  FileVersion version = VersionOf(info);
  if (!S_ISREG(info.st_mode) || !SameCheapFields(version, expected)) return version;
  if (old_ && old_->st_ino == info.st_ino && old_->st_dev == info.st_dev)
    return VersionWithChecksum(target_.Get());
  const FileDescriptor file(::openat(place_.folder.Get(), place_.base.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return file.IsOpen() ? VersionWithChecksum(file.Get()) : version;
}

// A journal holds the old contents after the new ones.
std::string PosixSaveCalls::Postscript() {
  if (!inPlace_) return {};
  if (const int error = ReadWhole(target_.Get(), oldContents_))
    RaiseOsError(error, IoOperation::Read, name_);
  return oldContents_;
}

void PosixSaveCalls::Seal(std::uint64_t contentsSize, std::uint64_t checksum) {
  if (!inPlace_) {
    // Successive saves differ in time even within one tick of the file system's clock.
    if (old_) KeepModifiedAfter(temporary_.Get(), ModifiedTime(*old_));
    return;
  }
  const JournalHeader header{static_cast<std::uint64_t>(old_->st_dev),
                             static_cast<std::uint64_t>(old_->st_ino),
                             contentsSize,
                             checksum,
                             oldContents_.size(),
                             ChecksumOf(oldContents_)};
  if (const int error = WriteAllAt(temporary_.Get(), JournalHeaderText(header), 0))
    RaiseOsError(error, IoOperation::Write, name_);
}

// Flushed to disk; a new file's version is the temporary's.
void PosixSaveCalls::Flush() {
  if (SyncToStorage(temporary_.Get()) != 0) RaiseOsError(errno, IoOperation::Write, name_);
  struct stat info {};
  if (!inPlace_ && ::fstat(temporary_.Get(), &info) == 0) saved_ = VersionOf(info);
}

void PosixSaveCalls::CloseTemporary() {
  if (const int error = temporary_.Close()) RaiseOsError(error, IoOperation::Close, name_);
}

std::optional<BackupEntry> PosixSaveCalls::FindBackup(const std::string& backup) const {
  if (!old_ || backup.empty()) return std::nullopt;
  return FindBackupEntry(place_.folder.Get(), backup, *old_);
}

// The old file itself under a second name where it is the user's, which costs no copy;
// a copy of its bytes where the user may not make the backup theirs so (a household
// member's file), where the file system has no hard links, and for a rewrite in place,
// which changes every name of the file.
int PosixSaveCalls::KeepBackup(const std::string& backup) {
  const int folder = place_.folder.Get();
  int error = 0;
  if (inPlace_ || old_->st_uid != ::geteuid() ||
      LinkAsBackup(folder, place_.base, backup, lock_.IsHeld()) != 0) {
    std::string copied;
    if (!inPlace_) error = ReadWhole(target_.Get(), copied);
    if (error == 0)
      error =
          WriteBackupCopy(folder, backup, inPlace_ ? oldContents_ : copied, *old_, lock_.IsHeld());
  }
  if (error == 0) backupMade_ = backup;
  return error;
}

// Over the file, or as the journal of a rewrite in place.
void PosixSaveCalls::PutInPlace() {
  const int folder = place_.folder.Get();
  const std::string destination = inPlace_ ? JournalName(place_.base) : place_.base;
  if (::renameat(folder, temporaryName_.c_str(), folder, destination.c_str()) != 0)
    RaiseOsError(errno, IoOperation::Write, name_);
  temporaryName_.clear();
  committed_ = true;
}

void PosixSaveCalls::SyncFolder() {
  if (const int error = grocer::SyncFolder(lock_.FolderFd()))
    RaiseOsError(error, IoOperation::Write, name_);
}

// Where the journal is, as an absolute path: the mark is read from any folder. Without a
// working folder to name it by, the rewrite is unmarked, as where the file system has no
// user attributes.
void PosixSaveCalls::MarkRewrite() {
  std::string folder = place_.folderName;
  if (!folder.starts_with('/')) {
    char working[PATH_MAX];
    if (::getcwd(working, sizeof working) == nullptr) return;
    folder = std::string(working) + (std::string_view(working).ends_with('/') ? "" : "/") + folder;
  }
  grocer::MarkRewrite(target_.Get(),
                      {contents_.size(), ChecksumOf(contents_), folder + JournalName(place_.base)});
}

void PosixSaveCalls::RewriteFile() {
  MarkRewrite();
  const RewriteResult rewrite =
      RewriteInPlace(target_.Get(), contents_, oldContents_.size(), ModifiedTime(*old_), name_);
  if (rewrite.rolledBack) {
    ::unlinkat(place_.folder.Get(), JournalName(place_.base).c_str(), 0);
    UnmarkRewrite(target_.Get());
    RemoveBackupMade();
    SyncFolder();
  }
  if (rewrite.error != 0) RaiseOsError(rewrite.error, IoOperation::Write, name_);
  struct stat info {};
  if (::fstat(target_.Get(), &info) != 0) RaiseOsError(errno, IoOperation::Write, name_);
  saved_ = VersionOf(info);
}

void PosixSaveCalls::RemoveJournal() {
  if (::unlinkat(place_.folder.Get(), JournalName(place_.base).c_str(), 0) != 0)
    RaiseOsError(errno, IoOperation::Write, name_);
  UnmarkRewrite(target_.Get());
}

void PosixSaveCalls::Release() {
  target_.Close();
  lock_.Release();
}

// The backup of a file that stays as it was: its own bytes, no earlier version.
void PosixSaveCalls::RemoveBackupMade() {
  if (!backupMade_.empty()) grocer::RemoveBackup(place_.folder.Get(), backupMade_);
  backupMade_.clear();
}

void PosixSaveCalls::Abandon() {
  temporary_.Close();
  if (!temporaryName_.empty()) ::unlinkat(place_.folder.Get(), temporaryName_.c_str(), 0);
  temporaryName_.clear();
  if (!committed_) RemoveBackupMade();
  Release();
}

}  // namespace

std::unique_ptr<SaveCalls> BeginSaveCalls(const std::string& name) {
  return std::make_unique<PosixSaveCalls>(name);
}

}  // namespace grocer
