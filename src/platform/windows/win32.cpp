/*
 * Wraps the Win32 calls the Windows code shares: handles close themselves, names cross between
 * code page 437 and UTF-16, and system errors become run-time errors. WideName widens a name for
 * the system; ProgramName goes the other way and can refuse. VersionWithChecksum builds on
 * VersionOfHandle, and that on DescribeFile; a failure at any step comes out as a version that
 * does not exist. The only state kept between calls is in the two handle classes, where each
 * object closes the handle it holds.
 */
#include "win32.h"

#include <winternl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "cp437.h"

namespace grocer {

namespace {

constexpr std::array<std::string_view, 6> PlainDevices = {"CON", "PRN",    "AUX",
                                                          "NUL", "CONIN$", "CONOUT$"};
// Code page 437's superscript two: COM² is a device name too.
constexpr char SuperscriptTwo = '\xFD';

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Expects a stem without extension or trailing blanks. It must be exactly four characters long:
// com1 counts, while COM and COM10 do not.
bool IsNumberedDevice(std::string_view stem) {
  if (stem.size() != 4) return false;
  const std::string prefix{Upper(stem[0]), Upper(stem[1]), Upper(stem[2])};
  const char number = stem[3];
  return (prefix == "COM" || prefix == "LPT") &&
         ((number >= '0' && number <= '9') || number == SuperscriptTwo);
}

constexpr std::uint64_t TicksPerSecond = 10'000'000;  // FILETIME counts 100 ns

}  // namespace

Handle::Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

// The member is cleared before the system call, so a second Close, or the destructor after a
// failed one, finds null and cannot close a handle value the system has since given to something
// else.
DWORD Handle::Close() {
  if (handle_ == nullptr) return 0;
  return ::CloseHandle(std::exchange(handle_, nullptr)) ? 0 : ::GetLastError();
}

FindHandle::~FindHandle() {
  if (IsOpen()) ::FindClose(handle_);
}

std::wstring WideName(std::string_view name) {
  std::wstring wide;
  wide.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Below the blank the bytes stay themselves: the glyphs of code page 437 there are
    // no file name's.
    wide.push_back(byte < 0x20 ? static_cast<wchar_t>(byte)
                               : static_cast<wchar_t>(Cp437ToUnicode(byte)));
  }
  return wide;
}

std::optional<std::string> ProgramName(std::wstring_view name) {
  std::string bytes;
  bytes.reserve(name.size());
  for (const wchar_t c : name) {
    const auto code = UnicodeToCp437(static_cast<char32_t>(c));
    // A glyph such as a smiling face may have a code below the blank, but WideName would turn that
    // code into a control character and so name another file; it is refused here. A character that
    // is itself below the blank is not refused on that ground.
    if (!code || (*code < 0x20 && c >= 0x20)) return std::nullopt;
    bytes.push_back(static_cast<char>(*code));
  }
  return bytes;
}

// For example, C:\lists\con .txt loses its folders, then its extension, then the blank, and CON is
// found in upper case. The colon ends a folder part too, so C:NUL is caught. An empty last part
// matches nothing.
bool IsDeviceName(std::string_view name) {
  const auto separator = name.find_last_of("/\\:");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ')
    stem.remove_suffix(1);
  if (IsNumberedDevice(stem)) return true;
  std::string upper;
  for (const char c : stem)
    upper.push_back(Upper(c));
  return std::ranges::find(PlainDevices, upper) != PlainDevices.end();
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int RuntimeErrorCodeForWin32(DWORD error, IoOperation operation) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return PathNotFound;
    // Another program holding the file open, or locking a part of it, denies access too.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_FILE_READ_ONLY:
      return AccessDenied;
    case ERROR_INVALID_HANDLE:
      return FileNotOpen;
    default:
      break;
  }
  // An error without a case above goes by the operation: only Read gives the read error, so an
  // unlisted failure to open or close counts as a write error.
  return operation == IoOperation::Read ? DiskReadError : DiskWriteError;
}

void RaiseWin32Error(DWORD error, IoOperation operation, std::string location) {
  RaiseRuntimeError(RuntimeErrorCodeForWin32(error, operation), std::move(location));
}

namespace {

FILETIME FileTimeOf(const LARGE_INTEGER& time) {
  const auto ticks = static_cast<std::uint64_t>(time.QuadPart);
  return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

// The three queries must all succeed before info is assigned, so a false return leaves it as the
// caller had it.
bool DescribeFile(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  FILE_INTERNAL_INFORMATION index{};
  IO_STATUS_BLOCK status{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
      ::NtQueryInformationFile(file, &status, &index, sizeof index, FileInternalInformation) != 0)
    return false;
  const auto size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  const auto number = static_cast<std::uint64_t>(index.IndexNumber.QuadPart);
  info = BY_HANDLE_FILE_INFORMATION{basic.FileAttributes,
                                    FileTimeOf(basic.CreationTime),
                                    FileTimeOf(basic.LastAccessTime),
                                    FileTimeOf(basic.LastWriteTime),
                                    0,
                                    static_cast<DWORD>(size >> 32),
                                    static_cast<DWORD>(size & 0xFFFFFFFF),
                                    standard.NumberOfLinks,
                                    static_cast<DWORD>(number >> 32),
                                    static_cast<DWORD>(number & 0xFFFFFFFF)};
  return true;
}

FileVersion VersionOfHandle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!DescribeFile(file, info)) return {};
  const std::uint64_t modified = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                 info.ftLastWriteTime.dwLowDateTime;
  // Seconds count from 1601, where FILETIME starts, not from 1970. A time of 10,000,005 ticks
  // splits into 1 second and 500 nanoseconds.
  return {true,
          info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>(modified / TicksPerSecond),
          static_cast<std::int64_t>(modified % TicksPerSecond * 100),
          std::nullopt};
}

// Moves the file pointer: reading starts at byte 0 and stops at the end of the file, so a caller
// that reads on must seek first. Size and time are taken before the bytes are read.
FileVersion VersionWithChecksum(HANDLE file) {
  FileVersion version = VersionOfHandle(file);
  if (!version.exists || !::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return {};
  ContentChecksum checksum;
  std::array<char, 16384> piece{};
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) return {};
    if (got == 0) break;
    checksum.Add(std::string_view(piece.data(), got));
  }
  version.checksum = checksum.Value();
  return version;
}

}  // namespace grocer
