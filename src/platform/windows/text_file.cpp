// Opening text files on Windows: the reader's source, the empty file of a new date.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "errors.h"
#include "folder_lock.h"
#include "link_trust.h"
#include "sealed_temporary.h"
#include "textfile.h"
#include "win32.h"

namespace grocer {

namespace {

// Tries of an open whose file changed between the walk and the open (another copy's
// save put a new one in place meanwhile).
constexpr int OpenAttempts = 5;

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

// A save killed while the system had moved the old file away and not yet put the new
// one in its place left no file under the name: its sealed temporary goes back first.
bool PutBackCutOffSave(const TrustedPlace& place) {
  const FolderLock lock = FolderLock::Acquire(place.folder, CurrentSaveHooks().lockPatience);
  return lock.Status() != LockState::Busy && PutBackSealedTemporary(place);
}

std::optional<TextFileReader> NotFound(int* osError) {
  if (osError != nullptr) *osError = ENOENT;
  return std::nullopt;
}

}  // namespace

std::optional<TextFileReader> TextFileReader::Open(const std::string& name, int* osError) {
  // A device is never opened: CON would wait for the keyboard, NUL reads as empty.
  if (IsDeviceName(name)) RaiseRuntimeError(AccessDenied, NotARegularFile(name));
  for (int attempt = 1;; ++attempt) {
    const TrustedPlace place = FollowTrustedLinks(name);
    // Only a file that is not there is missing; one that is there but cannot be read
    // (another program holding it, no permission) must never be taken for missing, or
    // the next save would replace it.
    if (place.error == 0 && !place.entry && !place.linked && PutBackCutOffSave(place)) continue;
    if (IsMissing(place.error) || (place.error == 0 && !place.entry)) return NotFound(osError);
    if (place.error != 0) RaiseWin32Error(place.error, IoOperation::Open, name);
    if ((place.entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      RaiseRuntimeError(AccessDenied, NotARegularFile(name));
    DWORD error = 0;
    Handle file = OpenFoundFile(place, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN, error);
    if (!file.IsOpen()) {
      if (IsMissing(error) && attempt < OpenAttempts) continue;
      if (IsMissing(error)) return NotFound(osError);
      RaiseWin32Error(error, IoOperation::Open, name);
    }
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
      RaiseRuntimeError(AccessDenied, NotARegularFile(name));
    const FileVersion version = VersionOfHandle(file.Get());
    return TextFileReader(name, std::make_unique<HandleSource>(std::move(file), name), version);
  }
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
