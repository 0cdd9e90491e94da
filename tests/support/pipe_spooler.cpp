/*
 * Plays the reading end of a printer pipe on a background thread. What arrives between one open of
 * LPT1 and its end of file becomes one entry of jobs_, which other threads read under mutex_.
 * changed_ is signalled after a stored job and again when done_ is set, so waiters just recheck
 * their condition. The pipe must exist in the current folder before the thread starts, and the
 * printer is opened last.
 */
#include "pipe_spooler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "errors.h"

namespace grocer::testing {

namespace {

void SleepOneMillisecond() {
  std::this_thread::sleep_for(std::chrono::milliseconds{1});
}

bool MakeLpt1Pipe() {
  const bool made = ::mkfifo("LPT1", 0600) == 0;
  EXPECT_TRUE(made) << "mkfifo LPT1";
  return made;
}

}  // namespace

// thread_ is declared last in the class, so the mutex, the condition and the flags that Run uses
// are already built when the thread starts.
PipeSpooler::PipeSpooler(int jobLimit, std::chrono::milliseconds readDelay)
    : jobLimit_(jobLimit), readDelay_(readDelay), thread_([this] { Run(); }) {}

PipeSpooler::~PipeSpooler() {
  Stop();
}

std::vector<std::string> PipeSpooler::WaitForJobs(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds{5}, [&] { return jobs_.size() >= count; });
  return jobs_;
}

void PipeSpooler::WaitUntilDone() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds{5}, [&] { return done_; });
}

void PipeSpooler::Run() {
  for (int taken = 0; taken < jobLimit_; ++taken) {
    const int fd = ::open("LPT1", O_RDONLY | O_CLOEXEC);  // waits for a writer
    if (fd < 0) break;
    if (!stop_) std::this_thread::sleep_for(readDelay_);
    std::string job;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
      job.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    // Stop's wake-up open brings no bytes; leaving here keeps it from being recorded as an empty
    // job.
    if (stop_) break;
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

// A spooler waiting for a writer is woken by one that opens the pipe and goes.
void PipeSpooler::Stop() {
  // Set before the pipe is opened below, so that a Run woken by that open already sees it.
  stop_ = true;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (done_) break;
    }
    // Without O_NONBLOCK this open would block when no reader is there; with it the open fails at
    // once and the loop looks at done_ again.
    const int fd = ::open("LPT1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    SleepOneMillisecond();
  }
  thread_.join();
}

void OpenWhenTheSpoolerWaits(LinePrinter& printer) {
  for (int tries = 1;; ++tries) {
    try {
      printer.Open();
      return;
    } catch (const RuntimeError&) {
      // After 5000 tries, a millisecond or more apart, the printer's own error goes on to the
      // caller.
      if (tries == 5000) throw;
      SleepOneMillisecond();
    }
  }
}

SpooledPrinter::SpooledPrinter(int jobLimit, std::chrono::milliseconds readDelay)
    : pipeMade_(MakeLpt1Pipe()), spooler_(jobLimit, readDelay) {
  if (pipeMade_) OpenWhenTheSpoolerWaits(printer_);
}

}  // namespace grocer::testing
