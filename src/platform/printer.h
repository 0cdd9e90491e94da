// The printer device LPT1: the file of that name in the current directory, created if
// missing and opened for appending, so it may be a symlink to a printer device or a
// named pipe that feeds a spooler.
#pragma once

#include <string>
#include <string_view>

namespace grocer {

class PrinterFile {
 public:
  PrinterFile() = default;
  ~PrinterFile();
  PrinterFile(const PrinterFile&) = delete;
  PrinterFile& operator=(const PrinterFile&) = delete;

  // Opens without blocking (a pipe with no reader fails at once), then blocks for writes.
  // Failure is a run-time error naming the device.
  void Open(const std::string& name = "LPT1");
  void Write(std::string_view text) { buffer_ += text; }
  // Writes out all that was buffered; failure is run-time error 160.
  void Flush();

 private:
  std::string name_;
  std::string buffer_;
  int fd_ = -1;
};

}  // namespace grocer
