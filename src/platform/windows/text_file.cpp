// Text files by the Windows means: read whole through one handle; saved beside the file,
// flushed to disk and put in place by ReplaceFileW, which keeps the file's attributes,
// security and creation time (a new file is moved in place by MoveFileExW).
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <thread>
#include <utility>

#include "textfile.h"
#include "win32.h"

namespace grocer {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t TemporarySuffixLength = 6;
constexpr std::wstring_view TemporaryAlphabet =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Held open, unshared, by the save under way in a folder; gone when it closes, even when
// the program was killed.
constexpr std::wstring_view LockFileName = L".grocer.lock";
// The attributes a save keeps, as ReplaceFileW does; a rewritten file is always one
// that a backup has not seen yet (archive).
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

SaveFaultHook& FaultHook() {
  static SaveFaultHook hook;
  return hook;
}

int InjectedFault(SaveStep step, const std::string& name) {
  return FaultHook() ? FaultHook()(step, name) : 0;
}

std::chrono::milliseconds& LockPatience() {
  static std::chrono::milliseconds patience{5000};
  return patience;
}

// Only what is not there at all is missing; a folder of the path missing counts too.
bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string NotARegularFile(const std::string& name) {
  return name + " (not a regular file)";
}

// The full path of a name, links followed when the file is there.
std::wstring FinalPath(const std::wstring& name) {
  const Handle file(::CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto capacity = static_cast<DWORD>(path.size());
    const DWORD length = file.IsOpen()
                             ? ::GetFinalPathNameByHandleW(file.Get(), path.data(), capacity,
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                             : ::GetFullPathNameW(name.c_str(), capacity, path.data(), nullptr);
    if (length == 0) return name;
    if (length < capacity) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return name;
}

// Where a path's last part begins.
std::size_t BaseStart(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

std::wstring TemporaryName(std::wstring_view base) {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, TemporaryAlphabet.size() - 1);
  std::wstring name = L"." + std::wstring(base) + L".";
  for (std::size_t i = 0; i < TemporarySuffixLength; ++i)
    name.push_back(TemporaryAlphabet[pick(random)]);
  return name;
}

bool IsTemporaryNameOf(std::wstring_view entry, std::wstring_view base) {
  if (entry.size() != base.size() + 2 + TemporarySuffixLength) return false;
  if (entry.front() != L'.' || entry.substr(1, base.size()) != base) return false;
  if (entry[base.size() + 1] != L'.') return false;
  return entry.substr(base.size() + 2).find_first_not_of(TemporaryAlphabet) ==
         std::wstring_view::npos;
}

// Removes what killed saves of base left in the folder: plain files with exactly a
// temporary's name. Called only while the file itself is there, so that a temporary
// can never be the one copy of its contents.
void RemoveStaleTemporaries(const std::wstring& folder, const std::wstring& base) {
  WIN32_FIND_DATAW found{};
  const FindHandle search(::FindFirstFileExW((folder + L"." + base + L".*").c_str(),
                                             FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, 0));
  if (!search.IsOpen()) return;
  constexpr DWORD NotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  do {
    if ((found.dwFileAttributes & NotPlain) == 0 && IsTemporaryNameOf(found.cFileName, base))
      ::DeleteFileW((folder + found.cFileName).c_str());
  } while (::FindNextFileW(search.Get(), &found));
}

// A lock file in a folder, so that saves of two copies of the program into one folder
// never interleave. Opened without sharing and deleted on close, so a copy that was
// killed holds nothing and leaves nothing.
class FolderLock {
 public:
  enum class State {
    Held,
    Unsupported,  // no lock file can be made there: saves go on without the lock
    Busy,         // another copy held it for all of the patience
  };
  // Tries every 10 ms for up to patience.
  static FolderLock Acquire(const std::wstring& folder, std::chrono::milliseconds patience);

  State Status() const { return state_; }
  bool IsHeld() const { return state_ == State::Held; }
  void Release() { file_.Close(); }

 private:
  Handle file_;
  State state_ = State::Unsupported;
};

FolderLock FolderLock::Acquire(const std::wstring& folder, std::chrono::milliseconds patience) {
  FolderLock lock;
  const std::wstring path = folder + std::wstring(LockFileName);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    lock.file_ = Handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                      nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (lock.file_.IsOpen()) {
      lock.state_ = State::Held;
      return lock;
    }
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return lock;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lock.state_ = State::Busy;
  return lock;
}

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

}  // namespace

std::optional<TextFileReader> TextFileReader::Open(const std::string& name, int* osError) {
  // A device is never opened: CON would wait for the keyboard, NUL reads as empty.
  if (IsDeviceName(name)) RaiseRuntimeError(AccessDenied, NotARegularFile(name));
  const std::wstring wide = WideName(name);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    RaiseRuntimeError(AccessDenied, NotARegularFile(name));
  const Handle file(::CreateFileW(wide.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = ::GetLastError();
    // Only a file that is not there is missing; one that is there but cannot be read
    // (another program holding it, no permission) must never be taken for missing, or
    // the next save would replace it.
    if (IsMissing(error)) {
      if (osError != nullptr) *osError = ENOENT;
      return std::nullopt;
    }
    RaiseWin32Error(error, IoOperation::Open, name);
  }
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
    RaiseRuntimeError(AccessDenied, NotARegularFile(name));
  const FileVersion version = VersionOfHandle(file.Get());
  std::string text;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr))
      RaiseWin32Error(::GetLastError(), IoOperation::Read, name);
    if (got == 0) break;
    text.append(chunk, got);
  }
  return TextFileReader(name, std::move(text), version);
}

// The save of one file, from the folder lock to the contents put in place.
struct AtomicFileWriter::Save {
  const std::string& name;  // the user's name for the file, for run-time errors
  std::optional<FileVersion> expected;
  std::wstring target;  // the file's full path, links followed
  std::wstring folder;  // its folder, ending in a separator
  std::wstring base;
  FolderLock lock;
  bool exists = false;
  DWORD oldAttributes = 0;
  FILETIME oldModified{};
  Handle temporary;
  std::wstring temporaryPath;
  FileVersion saved;

  Save(const std::string& fileName, std::optional<FileVersion> expectedVersion)
      : name(fileName), expected(expectedVersion) {}
  ~Save() { Abandon(); }
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  void Begin();
  void OpenTarget();
  void CreateTemporary();
  SaveOutcome Finish();
  void PutInPlace();
  void SyncTarget();
  void Abandon();
};

void AtomicFileWriter::Save::Begin() {
  if (IsDeviceName(name)) RaiseRuntimeError(AccessDenied, name);
  target = FinalPath(WideName(name));
  const std::size_t baseStart = BaseStart(target);
  folder = target.substr(0, baseStart);
  base = target.substr(baseStart);
  lock = FolderLock::Acquire(folder, LockPatience());
  if (lock.Status() == FolderLock::State::Busy) return;
  OpenTarget();
  // Without the lock another copy's live temporary could be among them.
  if (exists && lock.IsHeld()) RemoveStaleTemporaries(folder, base);
  CreateTemporary();
}

// Refuses what a save must not replace: anything but a file on a disk, a read-only
// file, one the user may not write, one another program holds open against writers.
// Opening it for writing asks the system all of that at once.
void AtomicFileWriter::Save::OpenTarget() {
  const Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;  // a new file
    RaiseWin32Error(error, IoOperation::Open, name);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    RaiseRuntimeError(AccessDenied, name);
  exists = true;
  oldAttributes = info.dwFileAttributes;
  oldModified = info.ftLastWriteTime;
}

void AtomicFileWriter::Save::CreateTemporary() {
  for (;;) {
    if (const int fault = InjectedFault(SaveStep::Create, name))
      RaiseOsError(fault, IoOperation::Open, name);
    const std::wstring path = folder + TemporaryName(base);
    temporary = Handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (temporary.IsOpen()) {
      temporaryPath = path;
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS) RaiseWin32Error(error, IoOperation::Open, name);
  }
}

SaveOutcome AtomicFileWriter::Save::Finish() {
  if (expected && VersionOfPath(target) != *expected) {
    Abandon();
    return SaveOutcome::ChangedElsewhere;
  }
  if (exists) KeepModifiedAfter(temporary.Get(), oldModified);
  int fault = InjectedFault(SaveStep::Flush, name);
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
  if (!::FlushFileBuffers(temporary.Get()))
    RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
  fault = InjectedFault(SaveStep::Close, name);
  const DWORD error = temporary.Close();
  if (fault != 0) RaiseOsError(fault, IoOperation::Close, name);
  if (error != 0) RaiseWin32Error(error, IoOperation::Close, name);
  // What ReplaceFileW keeps, kept by hand too where the system's own copy does not.
  if (exists)
    ::SetFileAttributesW(temporaryPath.c_str(),
                         (oldAttributes & KeptAttributes) | FILE_ATTRIBUTE_ARCHIVE);
  PutInPlace();
  SyncTarget();
  lock.Release();
  return SaveOutcome::Saved;
}

void AtomicFileWriter::Save::PutInPlace() {
  if (const int fault = InjectedFault(SaveStep::Rename, name))
    RaiseOsError(fault, IoOperation::Write, name);
  const wchar_t* from = temporaryPath.c_str();
  const wchar_t* to = target.c_str();
  if (!exists) {
    if (!::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
  } else if (!::ReplaceFileW(to, from, nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                             nullptr, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
      RaiseWin32Error(error, IoOperation::Write, name);
    // The old file has left its name and the new contents are still under the
    // temporary's: they take the name now. Should that fail too, the temporary is kept,
    // the one complete copy there is.
    if (!::MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) {
      const DWORD moveError = ::GetLastError();
      temporaryPath.clear();
      RaiseWin32Error(moveError, IoOperation::Write, name);
    }
  }
  temporaryPath.clear();
}

// The file under its name, on the disk: flushing it commits its new name as well. Its
// version is the one the next save expects.
void AtomicFileWriter::Save::SyncTarget() {
  const Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    saved = VersionOfPath(target);
    return;
  }
  if (!::FlushFileBuffers(file.Get())) RaiseWin32Error(::GetLastError(), IoOperation::Write, name);
  saved = VersionOfHandle(file.Get());
}

void AtomicFileWriter::Save::Abandon() {
  temporary.Close();
  if (!temporaryPath.empty()) ::DeleteFileW(temporaryPath.c_str());
  temporaryPath.clear();
  lock.Release();
}

AtomicFileWriter::AtomicFileWriter(std::string name, std::optional<FileVersion> expected)
    : name_(std::move(name)), save_(std::make_unique<Save>(name_, expected)) {
  save_->Begin();
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= 4096) FlushBuffer();
}

void AtomicFileWriter::FlushBuffer() {
  if (!save_->temporary.IsOpen()) {
    buffer_.clear();  // a busy save writes nothing
    return;
  }
  std::size_t done = 0;
  while (done < buffer_.size()) {
    if (const int fault = InjectedFault(SaveStep::Write, name_))
      RaiseOsError(fault, IoOperation::Write, name_);
    DWORD wrote = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, 1 << 20));
    if (!::WriteFile(save_->temporary.Get(), buffer_.data() + done, size, &wrote, nullptr))
      RaiseWin32Error(::GetLastError(), IoOperation::Write, name_);
    done += wrote;
  }
  buffer_.clear();
}

SaveOutcome AtomicFileWriter::Commit() {
  if (save_->lock.Status() == FolderLock::State::Busy) return SaveOutcome::Busy;
  FlushBuffer();
  return save_->Finish();
}

FileVersion AtomicFileWriter::SavedVersion() const {
  return save_->saved;
}

// A save never rewrites a file in place here, so none is ever left half done.
void RecoverInterruptedSave(const std::string& /*name*/) {}

FileVersion CurrentFileVersion(const std::string& name) {
  if (IsDeviceName(name)) return {};
  return VersionOfPath(WideName(name));
}

FileVersion FileVersionOfDescriptor(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT
  return handle == INVALID_HANDLE_VALUE ? FileVersion{} : VersionOfHandle(handle);
}

void CreateEmptyFile(const std::string& name) {
  // Whatever has the name already, a device or a folder included, is left as it is.
  if (IsDeviceName(name)) return;
  const std::wstring wide = WideName(name);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  Handle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS) return;
    RaiseWin32Error(error, IoOperation::Open, name);
  }
  if (const DWORD error = file.Close()) RaiseWin32Error(error, IoOperation::Close, name);
}

void SetSaveFaultHook(SaveFaultHook hook) {
  FaultHook() = std::move(hook);
}

void SetSaveLockPatience(std::chrono::milliseconds patience) {
  LockPatience() = patience;
}

}  // namespace grocer
