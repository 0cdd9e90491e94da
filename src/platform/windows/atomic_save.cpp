// The system calls of a save on Windows (the steps are atomic_save.h's): a temporary
// beside the file, flushed to disk, sealed (sealed_temporary.h) and put in place by
// ReplaceFileW, which keeps the file's attributes, security and creation time (a new
// file is moved in place by MoveFileExW). Windows has no rewrite in place: a file with a
// second hard link gets a new file under the name saved through, and the other names
// keep the old contents.
//
// The file itself is opened once, by its name: that handle holds the save's lock (a byte
// beyond any file's end, so that readers are never kept out), refuses what may not be
// replaced, and gives the version to check. A new file has the folder's lock instead.
#include <algorithm>
#include <utility>

#include "atomic_save.h"
#include "atomic_writer.h"
#include "errors.h"
#include "file_locks.h"
#include "link_trust.h"
#include "sealed_temporary.h"
#include "win32.h"

namespace grocer {

namespace {

// The attributes a save keeps, as ReplaceFileW does; a rewritten file is always one
// that a backup has not seen yet (archive).
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr int RandomNameAttempts = 10;
// Whether the name still finds the open file: the same size and time (a save of
// another copy's always gives a later time) and no link.
bool NameFinds(const std::wstring& path, HANDLE file) {
  WIN32_FILE_ATTRIBUTE_DATA named{};
  BY_HANDLE_FILE_INFORMATION opened{};
  return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &named) &&
         DescribeFile(file, opened) && named.nFileSizeHigh == opened.nFileSizeHigh &&
         named.nFileSizeLow == opened.nFileSizeLow &&
         ::CompareFileTime(&named.ftLastWriteTime, &opened.ftLastWriteTime) == 0 &&
         (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

bool IsLinkEntry(const BY_HANDLE_FILE_INFORMATION& info, HANDLE file) {
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return !::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

// Removes the leftover of this user's killed save: a plain file by the fixed name that
// the user owns, removed through the very handle that was looked at.
bool RemoveOwnLeftover(const std::wstring& path) {
  const Handle file(::CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!file.IsOpen() ||
      !::GetFileInformationByHandleEx(file.Get(), FileAttributeTagInfo, &tag, sizeof tag))
    return false;
  constexpr DWORD NotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if ((tag.FileAttributes & NotPlain) != 0 || !IsOwnedByUser(file.Get())) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition,
                                      sizeof disposition);
}

class WindowsSaveCalls final : public SaveCalls {
 public:
  explicit WindowsSaveCalls(const std::string& name) : name_(name) {}

  void FollowLinks() override;
  LockState TakeSaveLock(std::chrono::milliseconds patience) override;
  void OpenFile() override;
  void CreateTemporary() override;
  std::size_t WriteSome(std::string_view bytes) override;
  FileVersion CurrentVersion(const FileVersion& expected) override;
  void Seal(std::uint64_t contentsSize, std::uint64_t checksum) override;
  void Flush() override;
  void CloseTemporary() override;
  std::string BaseName() const override;
  std::string PathBeside(const std::string& name) const override;
  std::optional<BackupEntry> FindBackup(const std::string& backup) const override;
  // ReplaceFileW makes it, as it puts the file in place.
  int KeepBackup(const std::string& backup) override;
  void RemoveBackup(const std::string& backup) override;
  void PutInPlace() override;
  int BackupLost() const override { return static_cast<int>(backupLost_); }
  // A replace is the file system's to commit: a folder has no flush of its own here.
  void SyncFolder() override {}
  FileVersion SavedVersion() override { return saved_; }
  void Release() override;
  void Abandon() override;

 private:
  void OpenByName();
  std::wstring TemporaryPath(const std::string& suffix) const;
  Handle TryTemporary(const std::string& suffix);
  Handle OpenTemporary();
  bool Replace(const std::wstring& target, const wchar_t* backup) const;

  const std::string& name_;
  TrustedPlace place_;
  FolderLock lock_;                            // a new file's
  LockState locked_ = LockState::Unsupported;  // the save's lock, the file's or the folder's
  bool unlocked_ = false;                      // target_ another copy's save holds the lock of
  Handle target_;  // the file under the name once the folder is locked, when there is one
  BY_HANDLE_FILE_INFORMATION old_{};
  Handle temporary_;
  std::wstring temporaryPath_;  // empty once put in place or removed
  std::wstring sealedPath_;     // what the temporary is renamed to once flushed
  std::wstring backupPath_;     // where the replaced file goes, when it is kept
  DWORD backupLost_ = 0;
  FileVersion saved_;
};

void WindowsSaveCalls::FollowLinks() {
  if (IsDeviceName(name_)) RaiseSaveRefused(name_);
  RefusingTheSave([this] { place_ = FollowTrustedLinks(name_); });  // another user's link
  if (place_.error != 0) RaiseWin32Error(place_.error, IoOperation::Open, name_);
  if (!place_.entry && place_.linked) RaiseSaveRefused(name_ + " (link to no file)");
}

// The file's own lock, on the file the name finds once it is held: a copy that waited
// while another saved holds the new file's. A file that is not there yet: the folder's.
LockState WindowsSaveCalls::TakeSaveLock(std::chrono::milliseconds patience) {
  for (;;) {
    OpenByName();
    if (target_.IsOpen()) {
      locked_ = LockOpenFile(target_.Get(), patience);
      if (locked_ != LockState::Held || NameFinds(place_.Path(), target_.Get())) return locked_;
      target_.Close();  // saved meanwhile: the lock of the file there now
      continue;
    }
    // No file by the name: a save cut off inside its replace may have left the one copy,
    // put back under the folder's lock; then the file's own lock is the save's.
    lock_ = FolderLock::Acquire(place_.folder, patience);
    locked_ = lock_.Status();
    if (locked_ == LockState::Busy || !PutBackSealedTemporary(place_, patience)) return locked_;
    lock_.Release();
  }
}

// Opening it for writing asks the system at once whether it may be replaced: not a
// read-only file, one the user may write, one no other program holds against writers.
void WindowsSaveCalls::OpenByName() {
  target_ = Handle(::CreateFileW(
      place_.Path().c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!target_.IsOpen()) {
    const DWORD error = ::GetLastError();
    if (IsMissing(error)) return;  // none, or gone meanwhile: a new file
    RaiseWin32Error(error, IoOperation::Open, name_);
  }
}

// Refuses what a save must not replace: anything but a file on a disk, or a link put
// there since the walk. A file put back by the recovery is opened now.
void WindowsSaveCalls::OpenFile() {
  if (!target_.IsOpen()) {
    // Made since the lock was taken: its own lock too, or it is another copy's, changed.
    OpenByName();
    if (!target_.IsOpen()) return;
    unlocked_ = LockOpenFile(target_.Get(), std::chrono::milliseconds(0)) == LockState::Busy;
  }
  if (::GetFileType(target_.Get()) != FILE_TYPE_DISK || !DescribeFile(target_.Get(), old_) ||
      (old_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsLinkEntry(old_, target_.Get()))
    RaiseSaveRefused(name_);
}

std::wstring WindowsSaveCalls::TemporaryPath(const std::string& suffix) const {
  return place_.folder + L"." + place_.base + WideName(suffix);
}

Handle WindowsSaveCalls::TryTemporary(const std::string& suffix) {
  temporaryPath_ = TemporaryPath(suffix);
  DWORD error = 0;
  Handle file = CreateNewFile(temporaryPath_, GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                              FILE_ATTRIBUTE_NORMAL, error);
  if (!file.IsOpen()) {
    temporaryPath_.clear();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED)
      RaiseWin32Error(error, IoOperation::Open, name_);
    ::SetLastError(error);
  }
  return file;
}

// Under the folder lock the temporary has a fixed name per user and file, so that the
// leftover of a killed save is known for what it is and removed, and nothing else is;
// but only while the file is there, as the leftover of a replace that failed half way
// may be the one copy of its contents.
Handle WindowsSaveCalls::OpenTemporary() {
  if (locked_ == LockState::Held) {
    const std::string suffix = TemporarySuffix(UserNumber());
    Handle file = TryTemporary(suffix);
    if (!file.IsOpen() && target_.IsOpen() && RemoveOwnLeftover(TemporaryPath(suffix)))
      file = TryTemporary(suffix);
    if (file.IsOpen()) return file;
  }
  // Without the lock another copy may be writing that name; or something that is not
  // this user's has it.
  for (int attempt = 1;; ++attempt) {
    Handle file = TryTemporary(RandomTemporarySuffix(UserNumber()));
    if (file.IsOpen()) return file;
    if (attempt == RandomNameAttempts) RaiseWin32Error(::GetLastError(), IoOperation::Open, name_);
  }
}

void WindowsSaveCalls::CreateTemporary() {
  temporary_ = OpenTemporary();
}

std::size_t WindowsSaveCalls::WriteSome(std::string_view bytes) {
  DWORD wrote = 0;
  const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
  if (!::WriteFile(temporary_.Get(), bytes.data(), size, &wrote, nullptr))
    RaiseWin32Error(::GetLastError(), IoOperation::Write, name_);
  return wrote;
}

// The version of the file the handle holds, as long as the name still finds it (only
// what is not a copy of the program could change it under the folder's lock); what the
// name finds otherwise is another version.
FileVersion WindowsSaveCalls::CurrentVersion(const FileVersion& expected) {
  WIN32_FILE_ATTRIBUTE_DATA named{};
  if (!::GetFileAttributesExW(place_.Path().c_str(), GetFileExInfoStandard, &named)) {
    const DWORD error = ::GetLastError();
    if (IsMissing(error)) return FileVersion{};
    RaiseWin32Error(error, IoOperation::Open, name_);
  }
  const FileVersion opened =
      target_.IsOpen() && !unlocked_ ? VersionOfHandle(target_.Get()) : FileVersion{};
  const std::uint64_t namedSize = (std::uint64_t{named.nFileSizeHigh} << 32) | named.nFileSizeLow;
  const std::int64_t namedTicks = Ticks(named.ftLastWriteTime);
  if (!opened.exists || opened.size != namedSize ||
      opened.modifiedSeconds * 10'000'000 + opened.modifiedNanoseconds / 100 != namedTicks ||
      (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FileVersion another;  // in no place: it matches no version read
    another.exists = true;
    another.size = namedSize;
    return another;
  }
  if (!SameCheapFields(opened, expected)) return opened;
  return VersionWithChecksum(target_.Get());
}

// A modification time later than the old file's (successive saves must differ in
// version even within one tick of the system's clock) and the attributes the file keeps,
// in one call, best effort as the file's age is.
void WindowsSaveCalls::Seal(std::uint64_t contentsSize, std::uint64_t checksum) {
  sealedPath_ =
      place_.folder + SealedTemporaryName(place_.base, UserNumber(), contentsSize, checksum);
  if (!target_.IsOpen()) return;
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(temporary_.Get(), FileBasicInfo, &basic, sizeof basic))
    return;
  const std::int64_t notBefore = Ticks(old_.ftLastWriteTime);
  if (basic.LastWriteTime.QuadPart <= notBefore) basic.LastWriteTime.QuadPart = notBefore + 1;
  basic.CreationTime.QuadPart = 0;  // 0: left as it is
  basic.LastAccessTime.QuadPart = 0;
  basic.ChangeTime.QuadPart = 0;
  basic.FileAttributes = (old_.dwFileAttributes & KeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
  ::SetFileInformationByHandle(temporary_.Get(), FileBasicInfo, &basic, sizeof basic);
}

// On the disk, then sealed: from here on the temporary proves itself complete. A name
// that cannot be had leaves it unsealed, as it was.
void WindowsSaveCalls::Flush() {
  if (!::FlushFileBuffers(temporary_.Get()))
    RaiseWin32Error(::GetLastError(), IoOperation::Write, name_);
  saved_ = VersionOfHandle(temporary_.Get());
  if (RenameOpenFile(temporary_.Get(), sealedPath_)) temporaryPath_ = sealedPath_;
}

void WindowsSaveCalls::CloseTemporary() {
  if (const DWORD error = temporary_.Close()) RaiseWin32Error(error, IoOperation::Close, name_);
}

std::string WindowsSaveCalls::BaseName() const {
  return ProgramName(place_.base).value_or(std::string());
}

// The user's own name where no link was followed (the file is in the current folder);
// the whole path beside the file a link led to.
std::string WindowsSaveCalls::PathBeside(const std::string& name) const {
  if (!place_.linked) return name;
  return ProgramName(place_.folder + WideName(name)).value_or(name);
}

std::optional<BackupEntry> WindowsSaveCalls::FindBackup(const std::string& backup) const {
  if (!target_.IsOpen()) return std::nullopt;
  const Handle entry(::CreateFileW(
      (place_.folder + WideName(backup)).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!entry.IsOpen()) {
    const DWORD error = ::GetLastError();
    if (IsMissing(error)) return BackupEntry{};
    // What the user may not even look at is no backup of theirs; one that another program
    // holds is, and the replace will tell.
    return BackupEntry{
        .exists = true, .plainFile = true, .trusted = error == ERROR_SHARING_VIOLATION};
  }
  if (!DescribeFile(entry.Get(), info)) return BackupEntry{.exists = true};
  const bool link = IsLinkEntry(info, entry.Get());
  return BackupEntry{
      .exists = true,
      .link = link,
      .plainFile = !link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                   ::GetFileType(entry.Get()) == FILE_TYPE_DISK,
      .trusted = IsOwnedByUser(entry.Get()) || HaveSameOwner(entry.Get(), target_.Get()),
      .sameFile = SameFile(info, old_)};
}

int WindowsSaveCalls::KeepBackup(const std::string& backup) {
  backupPath_ = place_.folder + WideName(backup);
  return 0;
}

void WindowsSaveCalls::RemoveBackup(const std::string& backup) {
  ::DeleteFileW((place_.folder + WideName(backup)).c_str());
}

bool WindowsSaveCalls::Replace(const std::wstring& target, const wchar_t* backup) const {
  return ::ReplaceFileW(target.c_str(), temporaryPath_.c_str(), backup,
                        REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                        nullptr);
}

// With a backup, the replaced file takes the backup's name, in place of the user's
// earlier backup: no byte is copied, and it keeps all it had. Should the backup be what
// fails while the file is still under its name, the file is replaced without one.
void WindowsSaveCalls::PutInPlace() {
  const std::wstring target = place_.Path();
  const wchar_t* from = temporaryPath_.c_str();
  // The file's lock is held until its replace is done.
  if (!target_.IsOpen()) {
    if (!::MoveFileExW(from, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      RaiseWin32Error(::GetLastError(), IoOperation::Write, name_);
    temporaryPath_.clear();
    return;
  }
  const wchar_t* backup = backupPath_.empty() ? nullptr : backupPath_.c_str();
  DWORD error = Replace(target, backup) ? 0 : ::GetLastError();
  if (error != 0 && backup != nullptr &&
      ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    backupLost_ = error;
    error = Replace(target, nullptr) ? 0 : ::GetLastError();
  }
  if (error != 0) {
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
      RaiseWin32Error(error, IoOperation::Write, name_);
    // The old file has left its name and the new contents are still under the
    // temporary's: they take the name now. Should that fail too, the temporary is kept,
    // the one complete copy there is.
    if (!::MoveFileExW(from, target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD moveError = ::GetLastError();
      temporaryPath_.clear();
      RaiseWin32Error(moveError, IoOperation::Write, name_);
    }
  }
  temporaryPath_.clear();
}

void WindowsSaveCalls::Release() {
  target_.Close();
  lock_.Release();
}

void WindowsSaveCalls::Abandon() {
  temporary_.Close();
  if (!temporaryPath_.empty()) ::DeleteFileW(temporaryPath_.c_str());
  temporaryPath_.clear();
  Release();
}

}  // namespace

std::unique_ptr<SaveCalls> BeginSaveCalls(const std::string& name) {
  return std::make_unique<WindowsSaveCalls>(name);
}

}  // namespace grocer
