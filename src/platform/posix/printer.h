// The printer device LPT1: the file of that name in the current directory, created where
// no entry of that name exists and opened for appending, so it may be a symlink to a
// printer device or a named pipe that feeds a spooler.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace grocer {

class LinePrinter {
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

  LinePrinter() = default;
  ~LinePrinter();
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  // Opens the device for the run, without blocking (a pipe with no reader fails at
  // once); writes block from then on. A printer out of reach (switched off, unplugged,
  // a link to a device that is not there, a pipe with no spooler) is no failure here:
  // each listing tries again. Any other failure is the run-time error of its cause,
  // naming the device.
  void Open(const std::string& name = "LPT1");
  void Write(std::string_view text) { buffer_ += text; }
  // Writes out all that was buffered as one job, to what the name leads to now (LPT1
  // replaced by a spooler's pipe, say, gets the job). A named pipe is closed once its
  // reader has taken the job, so that it sees the job end, and is opened again for the
  // next job, waiting up to ReaderWaitMs for a reader. A printer out of reach, or one
  // that fails, is run-time error 160.
  void Flush(const Pause& pause);

 private:
  // Returns whether the device is open; false when it is out of reach.
  bool TryOpen();
  void Connect(const Pause& pause);
  bool StillNamed() const;
  void ClearNonBlocking();
  void WaitUntilRead(const Pause& pause) const;
  void Close();

  std::string name_;
  std::string buffer_;
  int fd_ = -1;
  bool pipe_ = false;
};

}  // namespace grocer
