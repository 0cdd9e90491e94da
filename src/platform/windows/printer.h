// The printer LPT1 as Windows programs print to it: the device when the machine has one
// (a printer port, or a port that NET USE LPT1 \\computer\printer sends to a shared
// printer), each listing a job of its own; where there is none, the listings are added
// to the file PRINTOUT.PRN in the current folder, so that none is lost.
#pragma once

#include <string>
#include <string_view>

namespace grocer {

class LinePrinter {
 public:
  static constexpr std::wstring_view DeviceName = L"\\\\.\\LPT1";
  static constexpr std::string_view DeviceLocation = "LPT1";
  static constexpr std::string_view FileName = "PRINTOUT.PRN";

  // Finds out whether the machine has the device. A device that cannot be opened now
  // (busy, or its printer switched off) is tried again by each listing.
  void Open();
  void Write(std::string_view text) { buffer_ += text; }
  // Writes out all that was buffered as one job: the device opened, written and closed,
  // which ends the job, or the file opened for appending, written, flushed and closed.
  // A failure of the device, or of a write to the file, is run-time error 160; the file
  // that cannot be opened gives the error of its cause.
  void Flush();
  bool PrintsToFile() const { return toFile_; }

 private:
  void PrintOnDevice(std::string_view job) const;
  void PrintToFile(std::string_view job) const;

  std::string buffer_;
  bool toFile_ = false;
};

}  // namespace grocer
