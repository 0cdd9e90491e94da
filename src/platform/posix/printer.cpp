#include "printer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "errors.h"

namespace grocer {

namespace {

// No reader on a pipe, or no device behind a device file: the printer is not ready.
bool NotReady(int error) {
  return error == ENXIO;
}

bool IsPipe(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Bytes written to a pipe that its reader has not taken yet.
bool HoldsUnreadBytes(int fd) {
  int unread = 0;
  return ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;
}

}  // namespace

PrinterFile::~PrinterFile() {
  Close();
}

void PrinterFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void PrinterFile::Open(const std::string& name) {
  name_ = name;
  fd_ = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0 && NotReady(errno)) RaiseRuntimeError(PrinterWriteFault, name_);
  if (fd_ < 0) RaiseOsError(errno, IoOperation::Open, name_);
  ClearNonBlocking();
  pipe_ = IsPipe(fd_);
}

// Writes block from here on: a spooler may take its time.
void PrinterFile::ClearNonBlocking() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0)
    RaiseOsError(errno, IoOperation::Open, name_);
}

// The reader of the last job has closed the pipe or soon will; a spooler loop opens it
// again when it has passed the job on.
void PrinterFile::Reopen(const Pause& pause) {
  for (int waited = 0;; waited += ReaderPollMs) {
    fd_ = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) break;
    if (!NotReady(errno)) RaiseOsError(errno, IoOperation::Open, name_);
    if (waited >= ReaderWaitMs) RaiseRuntimeError(PrinterWriteFault, name_);
    pause(ReaderPollMs);
  }
  ClearNonBlocking();
}

// Closing while the job is still in the pipe could hand it to the next reader with the
// end already seen by the last one, or lose it between two readers; once it has all been
// read, the reader sees the end at its next read. A reader that takes too long gets the
// end after the rest of the job.
void PrinterFile::WaitUntilRead(const Pause& pause) const {
  for (int waited = 0; HoldsUnreadBytes(fd_) && waited < ReaderWaitMs; waited += ReaderPollMs)
    pause(ReaderPollMs);
}

void PrinterFile::Flush(const Pause& pause) {
  const std::string job = std::exchange(buffer_, {});
  if (fd_ < 0 && pipe_) Reopen(pause);
  std::size_t done = 0;
  while (done < job.size()) {
    const ssize_t wrote = fd_ < 0 ? -1 : ::write(fd_, job.data() + done, job.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) RaiseRuntimeError(PrinterWriteFault, name_);
    done += static_cast<std::size_t>(wrote);
  }
  if (!pipe_) return;
  WaitUntilRead(pause);
  Close();  // the end of the job for the reader
  // The reader sees the end at its next read only if no job has opened the pipe again
  // by then: give it that time.
  pause(JobGapMs);
}

}  // namespace grocer
