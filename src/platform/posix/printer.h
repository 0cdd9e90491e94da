// The printer device LPT1: the file of that name in the current directory, created if
// missing and opened for appending, so it may be a symlink to a printer device or a
// named pipe that feeds a spooler.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace grocer {

class PrinterFile {
 public:
  // Waits the given milliseconds while a spooler gets ready; it may end the program
  // (the break key).
  using Pause = std::function<void(int milliseconds)>;
  // How long a listing waits for a spooler to open the pipe again or to read the job,
  // and in what steps.
  static constexpr int ReaderWaitMs = 10000;
  static constexpr int ReaderPollMs = 10;
  // The pause after each job on a pipe, for its reader to see the end.
  static constexpr int JobGapMs = 50;

  PrinterFile() = default;
  ~PrinterFile();
  PrinterFile(const PrinterFile&) = delete;
  PrinterFile& operator=(const PrinterFile&) = delete;

  // Opens without blocking (a pipe with no reader fails at once), then blocks for writes.
  // Failure is a run-time error naming the device.
  void Open(const std::string& name = "LPT1");
  void Write(std::string_view text) { buffer_ += text; }
  // Writes out all that was buffered as one job. A named pipe is closed once its reader
  // has taken the job, so that it sees the job end, and is opened again for the next
  // job, waiting up to ReaderWaitMs for a reader. Failure is run-time error 160.
  void Flush(const Pause& pause);

 private:
  void ClearNonBlocking();
  void Reopen(const Pause& pause);
  void WaitUntilRead(const Pause& pause) const;
  void Close();

  std::string name_;
  std::string buffer_;
  int fd_ = -1;
  bool pipe_ = false;
};

}  // namespace grocer
