// A print spooler reading a named pipe LPT1 in the current folder, as a reader loop does,
// and the printer of a program that prints to it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printer.h"
#include "scratch_directory.h"

namespace grocer::testing {

// Opens the pipe, takes everything up to the end as one job, and opens it again for the
// next, up to jobLimit jobs. A read delay makes it slow to take each job.
class PipeSpooler {
 public:
  explicit PipeSpooler(int jobLimit,
                       std::chrono::milliseconds readDelay = std::chrono::milliseconds{0});
  ~PipeSpooler();
  PipeSpooler(const PipeSpooler&) = delete;
  PipeSpooler& operator=(const PipeSpooler&) = delete;

  // The jobs once there are count of them, or what came within five seconds.
  std::vector<std::string> WaitForJobs(std::size_t count);
  // Waits until the spooler has stopped by itself after its last job.
  void WaitUntilDone();

 private:
  void Run();
  void Stop();

  const int jobLimit_;
  const std::chrono::milliseconds readDelay_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> jobs_;
  bool done_ = false;
  std::thread thread_;
};

// Opens the printer once the spooler's thread is waiting on the pipe.
void OpenWhenTheSpoolerWaits(LinePrinter& printer);

// A scratch folder of its own whose LPT1 is a named pipe, a spooler reading it, and the
// printer opened on it once the spooler waits.
class SpooledPrinter {
 public:
  explicit SpooledPrinter(int jobLimit,
                          std::chrono::milliseconds readDelay = std::chrono::milliseconds{0});

  PipeSpooler& Spooler() { return spooler_; }
  LinePrinter& Printer() { return printer_; }

 private:
  ScratchDirectory dir_;
  bool pipeMade_;  // in the scratch folder, before the spooler opens it
  PipeSpooler spooler_;
  LinePrinter printer_;
};

}  // namespace grocer::testing
