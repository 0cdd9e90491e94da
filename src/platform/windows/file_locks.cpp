#include "file_locks.h"

namespace grocer {

namespace {

constexpr DWORD LockedByteHigh = 0x7FFFFFFF;

}  // namespace

LockState LockOpenFile(HANDLE file, std::chrono::milliseconds patience) {
  return WaitForLock(patience, [file] {
    OVERLAPPED at{};
    at.OffsetHigh = LockedByteHigh;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return LockState::Held;
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockState::Busy : LockState::Unsupported;
  });
}

// Whatever has the name is never followed: a link someone put there is the lock itself,
// and goes with it.
FolderLock FolderLock::Acquire(const std::wstring& folder, std::chrono::milliseconds patience) {
  FolderLock lock;
  const std::wstring path = folder + std::wstring(FileName);
  lock.state_ = WaitForLock(patience, [&lock, &path] {
    lock.file_ = Handle(::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (lock.file_.IsOpen()) return LockState::Held;
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? LockState::Busy : LockState::Unsupported;
  });
  return lock;
}

}  // namespace grocer
