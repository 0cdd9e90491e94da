#include "printer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "errors.h"
#include "link_trust.h"
#include "terminal.h"

namespace grocer {

namespace {

constexpr int DeviceFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;

// Nothing behind the name to take a listing now: no reader on a pipe, no device behind
// a device file or an unplugged one, a device busy with another program, a link to a
// device that is not there.
bool OutOfReach(int error) {
  return error == ENXIO || error == ENODEV || error == ENOENT || error == EIO || error == EBUSY ||
         error == EAGAIN;
}

// What another user put at the name is no printer of this user's, whatever its mode: it
// would receive the user's printouts. A device or a spooler's pipe of anyone's is the
// printer when the user's own link leads there.
bool IsAnotherUsers(const struct stat& entry, bool linked) {
  if (entry.st_uid == ::geteuid()) return false;
  return !linked || S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode);
}

// The one open of the device. LPT1 is created only where no entry of that name exists
// at all, so that nothing is ever created through a link, and a link is followed only
// when the user or root owns it. -1 with errno on failure; with foreign set, and nothing
// opened, for what another user put there (a link, a folder, a file or a pipe).
int OpenDevice(const std::string& name, bool& foreign) {
  foreign = false;
  try {
    return OpenTrusted(name, DeviceFlags | O_CREAT, 0666,
                       [&foreign](const struct stat& entry, bool linked) {
                         foreign = IsAnotherUsers(entry, linked);
                         return !foreign;
                       });
  } catch (const RuntimeError&) {
    foreign = true;  // another user's link, on the way or at the name
    return -1;
  }
}

bool IsPipe(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// A pipe of the user's, or one the user's own link leads to, that a spooler may open
// again in a moment.
bool NamesOwnPipe(const std::string& name) {
  try {
    const TrustedPlace place = FollowTrustedLinks(name);
    return place.entry && S_ISFIFO(place.entry->st_mode) &&
           !IsAnotherUsers(*place.entry, place.linked);
  } catch (const RuntimeError&) {
    return false;
  }
}

// Why a pipe is a printer out of reach, in words, after the device's name.
constexpr std::string_view UnreadPipe = " (a pipe nothing reads: run grocer-spool, or rm LPT1)";

// Bytes written to a pipe that its reader has not taken yet.
bool HoldsUnreadBytes(int fd) {
  int unread = 0;
  return ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;
}

}  // namespace

LinePrinter::~LinePrinter() {
  Close();
}

void LinePrinter::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LinePrinter::Open(const std::string& name) {
  name_ = name;
  TryOpen();
}

bool LinePrinter::TryOpen() {
  bool foreign = false;
  fd_ = OpenDevice(name_, foreign);
  if (fd_ < 0) {
    if (!foreign && !OutOfReach(errno)) RaiseOsError(errno, IoOperation::Open, name_);
    return false;
  }
  ClearNonBlocking();
  pipe_ = IsPipe(fd_);
  return true;
}

// Writes block from here on: a spooler may take its time.
void LinePrinter::ClearNonBlocking() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0)
    RaiseOsError(errno, IoOperation::Open, name_);
}

// The spooler of a pipe may be passing the last job on: it gets up to ReaderWaitMs to
// open the pipe again. Any other printer out of reach is so at once.
void LinePrinter::Connect(const Pause& pause) {
  for (int waited = 0;; waited += ReaderPollMs) {
    if (TryOpen()) return;
    if (!NamesOwnPipe(name_)) RaiseRuntimeError(PrinterWriteFault, name_);
    if (waited >= ReaderWaitMs)
      RaiseRuntimeError(PrinterWriteFault, name_ + std::string(UnreadPipe));
    pause(ReaderPollMs);
  }
}

// Whether the open device is still the one the name leads to.
bool LinePrinter::StillNamed() const {
  struct stat named {};
  struct stat open {};
  return ::stat(name_.c_str(), &named) == 0 && ::fstat(fd_, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Closing while the job is still in the pipe could hand it to the next reader with the
// end already seen by the last one, or lose it between two readers; once it has all been
// read, the reader sees the end at its next read. A reader that takes too long gets the
// end after the rest of the job.
void LinePrinter::WaitUntilRead(const Pause& pause) const {
  for (int waited = 0; HoldsUnreadBytes(fd_) && waited < ReaderWaitMs; waited += ReaderPollMs)
    pause(ReaderPollMs);
}

void LinePrinter::Flush(const Pause& pause) {
  const std::string job = std::exchange(buffer_, {});
  if (fd_ >= 0 && !StillNamed()) Close();
  if (fd_ < 0) Connect(pause);
  std::size_t done = 0;
  while (done < job.size()) {
    const ssize_t wrote = ::write(fd_, job.data() + done, job.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno == EPIPE)
      RaiseRuntimeError(PrinterWriteFault, name_ + std::string(UnreadPipe));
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

std::string_view PrinterPlace() {
  return "Printed listings are added to the file LPT1 there (made empty where there is\n"
         "none), or go where a link LPT1 leads; grocer-spool grocer prints them with CUPS.\n";
}

}  // namespace grocer
