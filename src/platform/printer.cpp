/*
 * Collects printer text in memory and sends it to the descriptor only in Flush. The destructor
 * just closes, so text not flushed by then is dropped.
 */
#include "printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "errors.h"

namespace grocer {

PrinterFile::~PrinterFile() {
  if (fd_ >= 0) ::close(fd_);
}

void PrinterFile::Open(const std::string& name) {
  name_ = name;
  fd_ = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  // No reader on a pipe, or no device behind a device file: the printer is not ready.
  if (fd_ < 0 && errno == ENXIO) RaiseRuntimeError(PrinterWriteFault, name_);
  if (fd_ < 0) RaiseOsError(errno, IoOperation::Open, name_);
  // Back to blocking, so a slow reader makes write wait instead of failing with EAGAIN, which
  // Flush would report as a fault.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0)
    RaiseOsError(errno, IoOperation::Open, name_);
}

void PrinterFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t wrote = fd_ < 0 ? -1 : ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // Emptied before raising, so the next Flush does not send the failed text again.
      buffer_.clear();
      RaiseRuntimeError(PrinterWriteFault, name_);
    }
    done += static_cast<std::size_t>(wrote);
  }
  buffer_.clear();
}

}  // namespace grocer
