/*
 * Maps operating system errors to the program's own error numbers and throws them with the
 * location, so that callers need not know errno values.
 */
#include "errors.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace grocer {

RuntimeError::RuntimeError(int code, std::string location)
    : std::runtime_error("runtime error"), code_(code), location_(std::move(location)) {}

std::string RuntimeError::Message() const {
  char number[8];
  // Padded to three digits, so 5 shows as 005; the remainder keeps the text within the buffer.
  std::snprintf(number, sizeof number, "%03d", code_ % 1000);
  return "Runtime error " + std::string(number) + " at " + location_ + ".";
}

int RuntimeErrorCodeFor(int osError, IoOperation operation) {
  switch (osError) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return AccessDenied;
    case EBADF:
      return FileNotOpen;
    default:
      break;
  }
  // An error not listed above counts by its operation: a read gives 100, while an open, a write or
  // a close gives 101.
  return operation == IoOperation::Read ? DiskReadError : DiskWriteError;
}

void RaiseRuntimeError(int code, std::string location) {
  throw RuntimeError(code, std::move(location));
}

void RaiseOsError(int osError, IoOperation operation, std::string location) {
  RaiseRuntimeError(RuntimeErrorCodeFor(osError, operation), std::move(location));
}

void RaiseSaveRefused(std::string location) {
  throw SaveRefused(RuntimeError(AccessDenied, std::move(location)));
}

}  // namespace grocer
