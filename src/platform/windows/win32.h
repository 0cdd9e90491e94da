// What the Windows side of the platform shares: <windows.h> as it is included here, a
// handle that closes itself, names between the program's code page 437 and the system's
// UTF-16, device names, file versions, and the run-time error of a Win32 error.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "text_reader.h"

namespace grocer {

// A kernel handle, closed when the object goes. INVALID_HANDLE_VALUE, what CreateFileW
// gives on failure, counts as no handle, as NULL does.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != nullptr; }
  // Closes now: 0, or the Win32 error of a failed close.
  DWORD Close();

 private:
  HANDLE handle_ = nullptr;
};

// A search of FindFirstFileExW, closed with FindClose when the object goes.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle();
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Others may read, write, rename and remove a file while this program holds it open: a
// reader never keeps another copy's save from putting a new file in place.
inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A name of the program (code page 437 bytes) as the system's UTF-16, glyph for glyph.
std::wstring WideName(std::string_view name);
// A name from the system in code page 437; nothing when a character has no place there
// (such a file cannot be named by the program).
std::optional<std::string> ProgramName(std::wstring_view name);

// Whether the last part of a name is one of the devices every folder has (CON, PRN,
// AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$), with or without an extension: opening it
// would open the device, never a file.
bool IsDeviceName(std::string_view name);

// Only what is not there at all is missing; a folder of the path missing counts too.
bool IsMissing(DWORD error);

// The error number for a Win32 error met during an operation.
int RuntimeErrorCodeForWin32(DWORD error, IoOperation operation);
[[noreturn]] void RaiseWin32Error(DWORD error, IoOperation operation, std::string location);

// What GetFileInformationByHandle tells of an open file, but for the volume's serial
// number, left 0: asking the volume costs more than a whole save under Wine, and the
// file index with the size, the time and the checksum tells versions apart. False when
// the system cannot say.
bool DescribeFile(HANDLE file, BY_HANDLE_FILE_INFORMATION& info);

// The version of an open file without its checksum; exists false when it cannot be asked.
FileVersion VersionOfHandle(HANDLE file);
// The same with the checksum of all its bytes, read from its start; exists false when it
// cannot be read.
FileVersion VersionWithChecksum(HANDLE file);

}  // namespace grocer
