#include "printer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "errors.h"
#include "link_trust.h"
#include "terminal.h"
#include "win32.h"

namespace grocer {

namespace {

// Writes at most 1 MiB at a time, so 2.5 MiB takes at least three calls, and goes on after a
// partial write from where it stopped. A write that succeeds with 0 bytes counts as a fault, or
// the loop would never end.
void WriteAll(HANDLE file, std::string_view bytes, std::string_view location) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(file, bytes.data(), size, &wrote, nullptr) || wrote == 0)
      RaiseRuntimeError(PrinterWriteFault, std::string(location));
    bytes.remove_prefix(wrote);
  }
}

Handle OpenDevice() {
  return Handle(::CreateFileW(std::wstring(LinePrinter::DeviceName).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Where the printer file's name leads, or nothing when another user's link is on the way.
std::optional<TrustedPlace> FindPrinterFile(const std::string& location) {
  try {
    return FollowTrustedLinks(location);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

// The printer file, followed only through the user's own links and created only where
// nothing has its name, so that a listing never goes into a file someone else chose:
// another user's link or file there is a printer out of reach.
Handle OpenPrinterFile(const std::string& location) {
  constexpr int Attempts = 5;
  for (int attempt = 1;; ++attempt) {
    const auto place = FindPrinterFile(location);
    if (!place) RaiseRuntimeError(PrinterWriteFault, location);
    if (place->error != 0) RaiseWin32Error(place->error, IoOperation::Open, location);
    if (!place->entry && place->linked)
      RaiseRuntimeError(AccessDenied, location + " (link to no file)");
    DWORD error = 0;
    Handle file =
        place->entry
            ? OpenFoundFile(*place, FILE_APPEND_DATA | READ_CONTROL, FILE_ATTRIBUTE_NORMAL, error)
            : CreateNewFile(place->Path(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            FILE_ATTRIBUTE_NORMAL, error);
    if (file.IsOpen() && place->entry && !IsOwnedByUser(file.Get()))
      RaiseRuntimeError(PrinterWriteFault, location);
    if (file.IsOpen()) return file;
    // Made or replaced meanwhile: looked at again.
    if ((error != ERROR_FILE_EXISTS && error != ERROR_FILE_NOT_FOUND) || attempt == Attempts)
      RaiseWin32Error(error, IoOperation::Open, location);
  }
}

}  // namespace

void LinePrinter::Open() {
  const Handle device = OpenDevice();
  const DWORD error = device.IsOpen() ? 0 : ::GetLastError();
  // Only these two errors mean that there is no device. After any other, such as a busy port, jobs
  // still go to the device.
  toFile_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void LinePrinter::Flush() {
  // The buffer is emptied before printing, so a job that fails is not sent again with the next
  // one.
  const std::string job = std::exchange(buffer_, {});
  if (job.empty()) return;
  if (toFile_) {
    PrintToFile(job);
  } else {
    PrintOnDevice(job);
  }
}

// A port redirected to a shared printer sends the job when the device is closed.
void LinePrinter::PrintOnDevice(std::string_view job) const {
  Handle device = OpenDevice();
  if (!device.IsOpen()) RaiseRuntimeError(PrinterWriteFault, std::string(DeviceLocation));
  WriteAll(device.Get(), job, DeviceLocation);
  // The close can fail after the writes succeeded, so its result decides too whether the job was
  // printed.
  if (device.Close() != 0) RaiseRuntimeError(PrinterWriteFault, std::string(DeviceLocation));
}

void LinePrinter::PrintToFile(std::string_view job) const {
  const std::string location(FileName);
  Handle file = OpenPrinterFile(location);
  WriteAll(file.Get(), job, location);
  if (!::FlushFileBuffers(file.Get()) || file.Close() != 0)
    RaiseRuntimeError(PrinterWriteFault, location);
}

std::string_view PrinterPlace() {
  return "Printed listings go to the printer port LPT1 where the computer has one; where\n"
         "it has none, they are added to the file PRINTOUT.PRN in the current folder.\n";
}

}  // namespace grocer
