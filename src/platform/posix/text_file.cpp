// Opening text files on POSIX: the reader's source, the empty file of a new date.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "errors.h"
#include "file_locks.h"
#include "journal.h"
#include "textfile.h"

namespace grocer {

namespace {

// Tries of an open whose file changed between the walk and the open (another copy's
// save renamed a new one in place, or cut off a rewrite meanwhile).
constexpr int OpenAttempts = 5;

// The open file, and its shared lock, for as long as the reader reads.
class DescriptorSource : public TextFileReader::Source {
 public:
  DescriptorSource(FileDescriptor file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const ssize_t got = ReadSome(file_.Get(), buffer, size);
    if (got < 0) RaiseOsError(errno, IoOperation::Read, name_);
    return static_cast<std::size_t>(got);
  }

 private:
  FileDescriptor file_;
  std::string name_;
};

std::optional<TextFileReader> NotFound(int* osError) {
  if (osError != nullptr) *osError = ENOENT;
  return std::nullopt;
}

void RecoverAt(const TrustedPlace& place, const std::string& name) {
  const FolderLock lock = FolderLock::Acquire(place.folder.Get(), CurrentSaveHooks().lockPatience);
  if (lock.Status() != LockState::Busy) RecoverJournal(place, lock.FolderFd(), name);
}

}  // namespace

std::optional<TextFileReader> TextFileReader::Open(const std::string& name, int* osError) {
  for (int attempt = 1;; ++attempt) {
    const bool lastTry = attempt == OpenAttempts;
    const TrustedPlace place = FollowTrustedLinks(name);
    // Only a file that is not there is missing; one that is there but cannot be read
    // must never be taken for missing, or the next save would replace it.
    if (place.error == ENOENT || (place.error == 0 && !place.entry)) return NotFound(osError);
    if (place.error != 0) RaiseOsError(place.error, IoOperation::Open, name);
    // A named pipe or a device by that name is never opened, so never waited on.
    if (!S_ISREG(place.entry->st_mode))
      RaiseRuntimeError(AccessDenied, name + " (not a regular file)");
    const std::string journal = JournalIdentity(place);
    if (!journal.empty()) RecoverAt(place, name);
    FileDescriptor file(::openat(place.folder.Get(), place.base.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
      if ((errno == ENOENT || errno == ELOOP) && !lastTry) continue;
      if (errno == ENOENT) return NotFound(osError);
      if (errno == ELOOP) RaiseRuntimeError(AccessDenied, name + " (not a regular file)");
      RaiseOsError(errno, IoOperation::Open, name);
    }
    // A rewrite in place holds the file's lock exclusively: once this shared one is
    // held, the file is one whole version until the reader is done. A save under way
    // in the folder goes first, unless it takes longer than a save can (a copy stopped
    // in it): the file's lock alone keeps the reader right.
    const auto patience = CurrentSaveHooks().lockPatience;
    FolderLock folder = FolderLock::Acquire(place.folder.Get(), patience, LOCK_SH);
    if (LockDescriptor(file.Get(), LOCK_SH, patience) == LockState::Busy)
      RaiseRuntimeError(AccessDenied, name + " (being saved elsewhere)");
    folder.Release();
    // A rewrite cut off between the look for a journal and the lock: complete it first.
    // The journal looked at before is left: it is one that may not be used.
    const std::string now = JournalIdentity(place);
    if (!now.empty() && now != journal && !lastTry) continue;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) RaiseOsError(errno, IoOperation::Open, name);
    if (!S_ISREG(info.st_mode)) RaiseRuntimeError(AccessDenied, name + " (not a regular file)");
    return TextFileReader(name, std::make_unique<DescriptorSource>(std::move(file), name),
                          VersionOf(info));
  }
}

void CreateEmptyFile(const std::string& name) {
  // Exclusive: whatever is there already, even a file that cannot be read, a named
  // pipe or a link, is left as it is and never waited on or followed.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return;
  if (fd < 0) RaiseOsError(errno, IoOperation::Open, name);
  if (::close(fd) != 0) RaiseOsError(errno, IoOperation::Close, name);
}

}  // namespace grocer
