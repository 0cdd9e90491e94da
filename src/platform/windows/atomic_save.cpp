// The save of one file on Windows, from the folder lock to the contents put in place: a
// temporary beside the file, flushed to disk and put in place by ReplaceFileW, which
// keeps the file's attributes, security and creation time (a new file is moved in place
// by MoveFileExW). Windows has no rewrite in place: a file with a second hard link gets a
// new file under the name saved through, and the other names keep the old contents.
#include <algorithm>
#include <utility>

#include "atomic_save.h"
#include "errors.h"
#include "folder_lock.h"
#include "journal_format.h"
#include "link_trust.h"
#include "win32.h"

namespace grocer {

namespace {

// The attributes a save keeps, as ReplaceFileW does; a rewritten file is always one
// that a backup has not seen yet (archive).
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr int RandomNameAttempts = 10;

std::uint64_t Ticks(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Gives the file a modification time later than notBefore unless it has one: successive
// saves must differ in version even within one tick of the system's clock.
void KeepModifiedAfter(HANDLE file, const FILETIME& notBefore) {
  FILETIME modified{};
  if (!::GetFileTime(file, nullptr, nullptr, &modified) || Ticks(modified) > Ticks(notBefore))
    return;
  const std::uint64_t later = Ticks(notBefore) + 1;
  const FILETIME time{static_cast<DWORD>(later & 0xFFFFFFFF), static_cast<DWORD>(later >> 32)};
  ::SetFileTime(file, nullptr, nullptr, &time);  // best effort, as the file's age is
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

class WindowsSave final : public AtomicFileWriter::Save {
 public:
  using Save::Save;
  ~WindowsSave() override { Abandon(); }

  void Begin();
  bool IsBusy() const override { return lock.Status() == LockState::Busy; }
  void WriteContents(std::string_view bytes) override;
  SaveOutcome Finish() override;

 private:
  void OpenTarget();
  void CreateTemporary();
  Handle OpenTemporary();
  std::wstring TemporaryPath(const std::string& suffix) const;
  Handle TryTemporary(const std::string& suffix);
  FileVersion CurrentVersion() const;
  void CloseTemporary();
  void PutInPlace();
  void SyncTarget();
  void Abandon();

  TrustedPlace place;
  FolderLock lock;
  bool exists = false;
  DWORD oldAttributes = 0;
  FILETIME oldModified{};
  Handle temporary;
  std::wstring temporaryPath;  // empty once put in place or removed
};

void WindowsSave::Begin() {
  if (IsDeviceName(name)) RaiseRuntimeError(AccessDenied, name);
  place = FollowTrustedLinks(name);
  if (place.error != 0) RaiseWin32Error(place.error, IoOperation::Open, name);
  if (!place.entry && place.linked) RaiseRuntimeError(AccessDenied, name + " (link to no file)");
  lock = FolderLock::Acquire(place.folder, CurrentSaveHooks().lockPatience);
  if (lock.Status() == LockState::Busy) return;
  OpenTarget();
  CreateTemporary();
}

// Refuses what a save must not replace: anything but a file on a disk, a read-only
// file, one the user may not write, one another program holds open against writers.
// Opening it for writing asks the system all of that at once.
void WindowsSave::OpenTarget() {
  if (!place.entry) return;  // a new file
  if ((place.entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    RaiseRuntimeError(AccessDenied, name);
  DWORD error = 0;
  const Handle file = OpenFoundFile(place, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, error);
  if (!file.IsOpen()) RaiseWin32Error(error, IoOperation::Open, name);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    RaiseRuntimeError(AccessDenied, name);
  exists = true;
  oldAttributes = info.dwFileAttributes;
  oldModified = info.ftLastWriteTime;
}

void WindowsSave::CreateTemporary() {
  if (const int fault = InjectedFault(SaveStep::Create, name))
    RaiseOsError(fault, IoOperation::Open, name);
  temporary = OpenTemporary();
}

// Under the folder lock the temporary has a fixed name per user and file, so that the
// leftover of a killed save is known for what it is and removed, and nothing else is;
// but only while the file is there, as the leftover of a replace that failed half way
// may be the one copy of its contents.
Handle WindowsSave::OpenTemporary() {
  if (lock.IsHeld()) {
    const std::string suffix = TemporarySuffix(UserNumber());
    Handle file = TryTemporary(suffix);
    if (!file.IsOpen() && exists && RemoveOwnLeftover(TemporaryPath(suffix)))
      file = TryTemporary(suffix);
    if (file.IsOpen()) return file;
  }
  // Without the lock another copy may be writing that name; or something that is not
  // this user's has it.
  for (int attempt = 1;; ++attempt) {
    Handle file = TryTemporary(RandomTemporarySuffix(UserNumber()));
    if (file.IsOpen()) return file;
    if (attempt == RandomNameAttempts) RaiseWin32Error(::GetLastError(), IoOperation::Open, name);
  }
}

std::wstring WindowsSave::TemporaryPath(const std::string& suffix) const {
  return place.folder + L"." + place.base + WideName(suffix);
}

Handle WindowsSave::TryTemporary(const std::string& suffix) {
  temporaryPath = TemporaryPath(suffix);
  DWORD error = 0;
  Handle file =
      CreateNewFile(temporaryPath, GENERIC_READ | GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL, error);
  if (!file.IsOpen()) {
    temporaryPath.clear();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED)
      RaiseWin32Error(error, IoOperation::Open, name);
    ::SetLastError(error);
  }
  return file;
}

void WindowsSave::WriteContents(std::string_view bytes) {
  while (!bytes.empty()) {
    if (const int fault = InjectedFault(SaveStep::Write, name))
      RaiseOsError(fault, IoOperation::Write, name);
    DWORD wrote = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(temporary.Get(), bytes.data(), size, &wrote, nullptr))
      RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
    bytes.remove_prefix(wrote);
  }
}

// The version the file has now, under the folder lock: the checksum is read only when
// the cheaper fields leave it open.
FileVersion WindowsSave::CurrentVersion() const {
  const Handle file(::CreateFileW(place.Path().c_str(), GENERIC_READ, ShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = ::GetLastError();
    if (IsMissing(error)) return FileVersion{};
    RaiseWin32Error(error, IoOperation::Open, name);
  }
  const FileVersion version = VersionOfHandle(file.Get());
  if (!expected || !SameCheapFields(version, *expected)) return version;
  return VersionWithChecksum(file.Get());
}

SaveOutcome WindowsSave::Finish() {
  if (expected && CurrentVersion() != *expected) {
    Abandon();
    return SaveOutcome::ChangedElsewhere;
  }
  if (exists) KeepModifiedAfter(temporary.Get(), oldModified);
  CloseTemporary();
  // What ReplaceFileW keeps, kept by hand too where the system's own copy does not.
  if (exists)
    ::SetFileAttributesW(temporaryPath.c_str(),
                         (oldAttributes & KeptAttributes) | FILE_ATTRIBUTE_ARCHIVE);
  PutInPlace();
  SyncTarget();
  lock.Release();
  return SaveOutcome::Saved;
}

void WindowsSave::CloseTemporary() {
  int fault = InjectedFault(SaveStep::Flush, name);
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
  if (!::FlushFileBuffers(temporary.Get()))
    RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
  fault = InjectedFault(SaveStep::Close, name);
  const DWORD error = temporary.Close();
  if (fault != 0) RaiseOsError(fault, IoOperation::Close, name);
  if (error != 0) RaiseWin32Error(error, IoOperation::Close, name);
}

void WindowsSave::PutInPlace() {
  if (const int fault = InjectedFault(SaveStep::Rename, name))
    RaiseOsError(fault, IoOperation::Write, name);
  const std::wstring target = place.Path();
  const wchar_t* from = temporaryPath.c_str();
  if (!exists) {
    if (!::MoveFileExW(from, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
  } else if (!::ReplaceFileW(target.c_str(), from, nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                             nullptr, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
      RaiseWin32Error(error, IoOperation::Write, name);
    // The old file has left its name and the new contents are still under the
    // temporary's: they take the name now. Should that fail too, the temporary is kept,
    // the one complete copy there is.
    if (!::MoveFileExW(from, target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD moveError = ::GetLastError();
      temporaryPath.clear();
      RaiseWin32Error(moveError, IoOperation::Write, name);
    }
  }
  temporaryPath.clear();
}

// The file under its name, on the disk: flushing it commits its new name as well. Its
// version is the one the next save expects.
void WindowsSave::SyncTarget() {
  const Handle file(::CreateFileW(place.Path().c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
  if (!::FlushFileBuffers(file.Get())) RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
  saved = VersionOfHandle(file.Get());
  saved.checksum = checksum.Value();
}

void WindowsSave::Abandon() {
  temporary.Close();
  if (!temporaryPath.empty()) ::DeleteFileW(temporaryPath.c_str());
  temporaryPath.clear();
  lock.Release();
}

}  // namespace

std::unique_ptr<AtomicFileWriter::Save> BeginSave(const std::string& name,
                                                  std::optional<FileVersion> expected) {
  auto save = std::make_unique<WindowsSave>(name, expected);
  save->Begin();
  return save;
}

// A save never rewrites a file in place here, so none is ever left half done.
void RecoverInterruptedSave(const std::string& /*name*/) {}

}  // namespace grocer
