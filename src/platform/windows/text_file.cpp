// Opening text files on Windows: the reader's source, the empty file of a new date.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "atomic_writer.h"
#include "errors.h"
#include "file_locks.h"
#include "link_trust.h"
#include "sealed_temporary.h"
#include "text_reader.h"
#include "win32.h"

namespace grocer {

namespace {

std::string NotARegularFile(const std::string& name) {
  return name + " (not a regular file)";
}

// The open file, for as long as the reader reads. Another copy's save may put a new
// file in place meanwhile: this one stays whole until the reader is done.
class HandleSource : public TextFileReader::Source {
 public:
  HandleSource(Handle file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!::ReadFile(file_.Get(), buffer, wanted, &got, nullptr))
      RaiseWin32Error(::GetLastError(), IoOperation::Read, name_);
    return got;
  }

 private:
  Handle file_;
  std::string name_;
};

class WindowsReaderCalls final : public ReaderCalls {
 public:
  explicit WindowsReaderCalls(const std::string& name) : name_(name) {}

  bool FindEntry() override;
  bool PutBackCutOffSave() override;
  Opened OpenEntry(bool lastTry) override;
  std::optional<TextFileReader> Reader(bool lastTry) override;

 private:
  const std::string& name_;
  TrustedPlace place_;
  Handle file_;
};

bool WindowsReaderCalls::FindEntry() {
  // A device is never opened: CON would wait for the keyboard, NUL reads as empty.
  if (IsDeviceName(name_)) RaiseRuntimeError(AccessDenied, NotARegularFile(name_));
  place_ = FollowTrustedLinks(name_);
  if (IsMissing(place_.error) || (place_.error == 0 && !place_.entry)) return false;
  if (place_.error != 0) RaiseWin32Error(place_.error, IoOperation::Open, name_);
  if ((place_.entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    RaiseRuntimeError(AccessDenied, NotARegularFile(name_));
  return true;
}

// A save killed while the system had moved the old file away and not yet put the new
// one in its place left no file under the name: its sealed temporary goes back.
bool WindowsReaderCalls::PutBackCutOffSave() {
  if (place_.error != 0 || place_.linked) return false;
  const auto patience = CurrentSaveHooks().lockPatience;
  const FolderLock lock = FolderLock::Acquire(place_.folder, patience);
  return lock.Status() != LockState::Busy && PutBackSealedTemporary(place_, patience);
}

ReaderCalls::Opened WindowsReaderCalls::OpenEntry(bool lastTry) {
  DWORD error = 0;
  file_ = OpenFoundFile(place_, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN, error);
  if (file_.IsOpen()) return Opened::Yes;
  if (IsMissing(error)) return lastTry ? Opened::Missing : Opened::Again;
  RaiseWin32Error(error, IoOperation::Open, name_);
}

// Another copy's save may put a new file in place meanwhile: this one stays whole
// until the reader is done.
std::optional<TextFileReader> WindowsReaderCalls::Reader(bool /*lastTry*/) {
  if (::GetFileType(file_.Get()) != FILE_TYPE_DISK)
    RaiseRuntimeError(AccessDenied, NotARegularFile(name_));
  const FileVersion version = VersionOfHandle(file_.Get());
  return TextFileReader(name_, std::make_unique<HandleSource>(std::move(file_), name_), version);
}

}  // namespace

std::unique_ptr<ReaderCalls> BeginReaderCalls(const std::string& name) {
  return std::make_unique<WindowsReaderCalls>(name);
}

void CreateEmptyFile(const std::string& name) {
  // Whatever has the name already, a device, a folder or a link included, is left as it
  // is and never followed.
  if (IsDeviceName(name)) return;
  const std::wstring wide = WideName(name);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  DWORD error = 0;
  Handle file = CreateNewFile(wide, GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, error);
  if (!file.IsOpen()) {
    if (error == ERROR_FILE_EXISTS) return;
    RaiseWin32Error(error, IoOperation::Open, name);
  }
  if (const DWORD closeError = file.Close()) RaiseWin32Error(closeError, IoOperation::Close, name);
}

bool WriteNewFile(const std::string& name, std::string_view contents) {
  if (IsDeviceName(name)) return false;
  const std::wstring wide = WideName(name);
  DWORD error = 0;
  Handle file = CreateNewFile(wide, GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, error);
  if (!file.IsOpen()) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    RaiseWin32Error(error, IoOperation::Open, name);
  }
  while (error == 0 && !contents.empty()) {
    DWORD wrote = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1 << 20));
    if (!::WriteFile(file.Get(), contents.data(), size, &wrote, nullptr) || wrote == 0)
      error = ::GetLastError();
    contents.remove_prefix(wrote);
  }
  if (error == 0 && !::FlushFileBuffers(file.Get())) error = ::GetLastError();
  if (const DWORD closeError = file.Close(); error == 0) error = closeError;
  if (error != 0) {
    ::DeleteFileW(wide.c_str());
    RaiseWin32Error(error, IoOperation::Write, name);
  }
  return true;
}

// The system does not tell who holds a file's lock.
std::string LockHolderOf(const std::string& /*name*/) {
  return {};
}

std::optional<std::string> UserHomeFolder() {
  const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
  if (profile == nullptr || *profile == L'\0') return std::nullopt;
  auto home = ProgramName(profile);
  const DWORD attributes = ::GetFileAttributesW(profile);
  if (!home || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return std::nullopt;
  if (!home->ends_with('\\') && !home->ends_with('/')) *home += '\\';
  return home;
}

}  // namespace grocer
