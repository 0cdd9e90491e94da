// Run-time errors: every unexpected failure of a file or device operation ends the
// program with "Runtime error NNN at LOCATION." and the error number as exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace grocer {

enum RuntimeErrorCode : int {
  FileNotFound = 2,
  PathNotFound = 3,
  AccessDenied = 5,
  DiskReadError = 100,
  DiskWriteError = 101,
  FileNotOpen = 103,
  InvalidNumericFormat = 106,
  PrinterWriteFault = 160,
};

enum class IoOperation { Open, Read, Write, Close };

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int code, std::string location);
  int Code() const { return code_; }
  const std::string& Location() const { return location_; }
  // "Runtime error NNN at LOCATION."
  std::string Message() const;

 private:
  int code_;
  std::string location_;
};

// The run-time error of a save refused before it wrote anything because what the name
// leads to is no file it may replace: not a regular file, another user's link, a link to
// no file. The caller may keep the user's version elsewhere.
class SaveRefused : public RuntimeError {
 public:
  explicit SaveRefused(const RuntimeError& error) : RuntimeError(error) {}
};

// The error number for an operating system error (errno) met during an operation.
int RuntimeErrorCodeFor(int osError, IoOperation operation);

[[noreturn]] void RaiseRuntimeError(int code, std::string location);
[[noreturn]] void RaiseOsError(int osError, IoOperation operation, std::string location);
// SaveRefused with error 5 at location.
[[noreturn]] void RaiseSaveRefused(std::string location);
// Runs step; a run-time error it raises is raised again as the save's refusal.
template <typename Step>
void RefusingTheSave(const Step& step) {
  try {
    step();
  } catch (const SaveRefused&) {
    throw;
  } catch (const RuntimeError& error) {
    throw SaveRefused(error);
  }
}

// Ends the program at once with the given exit code, unwinding so that every resource
// is released (the break key, a termination signal).
struct ProgramExit {
  int exitCode;
};

}  // namespace grocer
