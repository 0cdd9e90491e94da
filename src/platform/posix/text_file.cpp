// Opening text files on POSIX: the reader's source, the empty file of a new date.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "atomic_writer.h"
#include "errors.h"
#include "file_locks.h"
#include "file_notices.h"
#include "journal.h"
#include "journal_format.h"
#include "platform.h"
#include "portability.h"
#include "text_reader.h"

namespace grocer {

namespace {

// Tries of a read without the file's lock whose file changed while it was read, and the
// pause between them.
constexpr int ProofAttempts = 20;
constexpr int ProofPauseMs = 50;
// How long before a read without the lock the file must have last changed: far more
// than one tick of any file system's clock.
constexpr int QuietMs = 100;
// A copy held for a reader up to this size is kept in memory, a larger one in a
// temporary file, so that the size of the file costs no memory.
constexpr std::size_t HeldInMemory = std::size_t{1} << 20;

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

// Bytes read before the reader takes them: a version of the file proven whole while no
// lock kept it so. False from Proven when no proof could be had.
class HeldSource : public TextFileReader::Source {
 public:
  explicit HeldSource(std::string name) : name_(std::move(name)) {}
  void Add(std::string_view bytes) {
    if (!spill_ && held_.size() + bytes.size() > HeldInMemory) Spill();
    if (!spill_) {
      held_.append(bytes);
    } else if (std::fwrite(bytes.data(), 1, bytes.size(), spill_.get()) != bytes.size()) {
      RaiseOsError(errno, IoOperation::Read, name_);
    }
  }
  void Rewind() {
    if (spill_) std::rewind(spill_.get());
  }
  void MarkUnproven() { proven_ = false; }
  std::size_t Read(char* buffer, std::size_t size) override {
    if (spill_) {
      const std::size_t got = std::fread(buffer, 1, size, spill_.get());
      if (got == 0 && std::ferror(spill_.get()) != 0) RaiseOsError(EIO, IoOperation::Read, name_);
      return got;
    }
    const std::size_t got = std::min(size, held_.size() - taken_);
    std::memcpy(buffer, held_.data() + taken_, got);
    taken_ += got;
    return got;
  }
  bool Proven() const override { return proven_; }

 private:
  void Spill() {
    spill_.reset(std::tmpfile());
    if (!spill_) RaiseOsError(errno, IoOperation::Read, name_);
    const std::string held = std::exchange(held_, {});
    Add(held);
  }

  std::string name_;
  std::string held_;
  std::size_t taken_ = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> spill_{nullptr, &std::fclose};
  bool proven_ = true;
};

std::unique_ptr<HeldSource> HoldWhole(int fd, const std::string& name) {
  auto held = std::make_unique<HeldSource>(name);
  char piece[TextFileReader::PieceSize];
  for (off_t done = 0;;) {
    const ssize_t got = ::pread(fd, piece, sizeof piece, done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseOsError(errno, IoOperation::Read, name);
    if (got == 0) break;
    held->Add(std::string_view(piece, static_cast<std::size_t>(got)));
    done += got;
  }
  held->Rewind();
  return held;
}

std::unique_ptr<HeldSource> Hold(std::string_view bytes, const std::string& name) {
  auto held = std::make_unique<HeldSource>(name);
  held->Add(bytes);
  held->Rewind();
  return held;
}

bool Unchanged(const struct stat& before, const struct stat& after) {
  return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
         before.st_size == after.st_size &&
         ModifiedTime(before).tv_sec == ModifiedTime(after).tv_sec &&
         ModifiedTime(before).tv_nsec == ModifiedTime(after).tv_nsec &&
         ChangedTime(before).tv_sec == ChangedTime(after).tv_sec &&
         ChangedTime(before).tv_nsec == ChangedTime(after).tv_nsec;
}

struct stat StatusOf(int fd, const std::string& name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) RaiseOsError(errno, IoOperation::Read, name);
  return info;
}

// Nanoseconds since the epoch.
std::int64_t Nanoseconds(const std::timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// Whether the file's last change lies so far before now that any write from now on would
// give it another time, however coarse the file system's clock.
bool ChangedWellBefore(const struct stat& info, std::chrono::system_clock::time_point now) {
  const auto changed = std::chrono::nanoseconds(Nanoseconds(ChangedTime(info)));
  return changed + std::chrono::milliseconds(QuietMs) <= now.time_since_epoch();
}

// False when the folder's lock was busy for all of the wait.
bool RecoverAt(const TrustedPlace& place, const std::string& name) {
  const FolderLock lock = FolderLock::Acquire(place.folder.Get(), CurrentSaveHooks().lockPatience);
  if (lock.Status() == LockState::Busy) return false;
  RecoverJournal(place, lock.FolderFd(), name);
  return true;
}

class PosixReaderCalls final : public ReaderCalls {
 public:
  explicit PosixReaderCalls(const std::string& name) : name_(name) {}

  bool FindEntry() override;
  void RecoverCutOffSave() override;
  Opened OpenEntry(bool lastTry) override;
  std::optional<TextFileReader> Reader(bool lastTry) override;

 private:
  TextFileReader LockedReader(const struct stat& info);
  TextFileReader ReadProven();
  TextFileReader MarkedReader(MarkedVersion marked, const struct stat& info);
  TextFileReader Unproven(std::unique_ptr<HeldSource> held, const struct stat& info);

  const std::string& name_;
  TrustedPlace place_;
  std::chrono::milliseconds patience_{};
  std::string journal_;  // what had the journal's name at the walk
  FileDescriptor file_;
};

bool PosixReaderCalls::FindEntry() {
  place_ = FollowTrustedLinks(name_);
  if (place_.error == ENOENT || (place_.error == 0 && !place_.entry)) return false;
  if (place_.error != 0) RaiseOsError(place_.error, IoOperation::Open, name_);
  if (!S_ISREG(place_.entry->st_mode))
    RaiseRuntimeError(AccessDenied, name_ + " (not a regular file)");
  return true;
}

// Once one lock was busy for all of the wait, the read waits for no other.
void PosixReaderCalls::RecoverCutOffSave() {
  patience_ = CurrentSaveHooks().lockPatience;
  journal_ = JournalIdentity(place_);
  if (!journal_.empty() && !RecoverAt(place_, name_)) patience_ = {};
}

ReaderCalls::Opened PosixReaderCalls::OpenEntry(bool lastTry) {
  file_ = FileDescriptor(::openat(place_.folder.Get(), place_.base.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file_.IsOpen()) return Opened::Yes;
  if ((errno == ENOENT || errno == ELOOP) && !lastTry) return Opened::Again;
  if (errno == ENOENT) return Opened::Missing;
  if (errno == ELOOP) RaiseRuntimeError(AccessDenied, name_ + " (not a regular file)");
  RaiseOsError(errno, IoOperation::Open, name_);
}

std::optional<TextFileReader> PosixReaderCalls::Reader(bool lastTry) {
  // A rewrite through another name (another folder's journal) cut off: completed first.
  if (RewriteMarkerOf(file_.Get())) {
    const MarkedRewrite marked = CompleteMarkedRewrite(place_, name_, patience_);
    if (marked == MarkedRewrite::Busy) patience_ = {};
    if (marked == MarkedRewrite::Done && !lastTry) return std::nullopt;
  }
  // A rewrite in place holds the file's lock exclusively: once this shared one is
  // held, the file is one whole version until the reader is done. A save under way
  // in the folder goes first, unless it takes longer than a save can (a copy stopped
  // in it): the file's lock alone keeps the reader right.
  FolderLock folder = FolderLock::Acquire(place_.folder.Get(), patience_, LOCK_SH);
  if (folder.Status() == LockState::Busy) patience_ = {};
  const bool locked = LockDescriptor(file_.Get(), LOCK_SH, patience_) != LockState::Busy;
  folder.Release();
  // A rewrite cut off between the look for a journal and the lock: complete it first.
  // The journal looked at before is left: it is one that may not be used.
  const std::string now = JournalIdentity(place_);
  if (locked && !now.empty() && now != journal_ && !lastTry) return std::nullopt;
  const struct stat info = StatusOf(file_.Get(), name_);
  if (!S_ISREG(info.st_mode)) RaiseRuntimeError(AccessDenied, name_ + " (not a regular file)");
  return locked ? LockedReader(info) : ReadProven();
}

// Under the file's shared lock the file is one version; a journal beside it that could
// not be completed (another holds the folder, or the file is not this user's to
// complete) gives the version it was being rewritten to.
TextFileReader PosixReaderCalls::LockedReader(const struct stat& info) {
  if (!JournalIdentity(place_).empty()) {
    if (const auto next = JournalledNewContents(place_, file_.Get(), info, name_))
      return TextFileReader(name_, Hold(*next, name_), VersionOf(info));
  }
  if (RewriteMarkerOf(file_.Get()))
    return MarkedReader(ProveMarkedVersion(file_.Get(), info, name_), info);
  return TextFileReader(name_, std::make_unique<DescriptorSource>(std::move(file_), name_),
                        VersionOf(info));
}

// The file marked as rewritten in place through another name, not completed by this
// user: read as the version the mark proves, or not taken for one.
TextFileReader PosixReaderCalls::MarkedReader(MarkedVersion marked, const struct stat& info) {
  if (marked.contents) return TextFileReader(name_, Hold(*marked.contents, name_), VersionOf(info));
  if (!marked.whole) return Unproven(HoldWhole(file_.Get(), name_), info);
  return TextFileReader(name_, std::make_unique<DescriptorSource>(std::move(file_), name_),
                        VersionOf(info));
}

// The file as it is, told of, and never saved over: its version carries no checksum.
TextFileReader PosixReaderCalls::Unproven(std::unique_ptr<HeldSource> held,
                                          const struct stat& info) {
  held->MarkUnproven();
  AddJournalNotice({JournalNotice::Kind::ChangedWhileRead, name_, place_.Path()},
                   std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
  return TextFileReader(name_, std::move(held), VersionOf(info));
}

// Without the file's lock (someone holds it beyond the wait), what the reader gets is
// proven one whole version: the new contents of a journal that a rewrite under way or cut
// off committed beside the file; else the bytes as read, when no journal came or went,
// the file did not change while it was read and had not for a while before (a rewrite
// in place through another of its names has no journal here); else, once the lock comes
// free, the file under it. A file that cannot be proven so is read as it is, told of,
// and never saved over.
TextFileReader PosixReaderCalls::ReadProven() {
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1 && LockDescriptor(file_.Get(), LOCK_SH, {}) != LockState::Busy)
      return LockedReader(StatusOf(file_.Get(), name_));
    const std::string journal = JournalIdentity(place_);
    const struct stat before = StatusOf(file_.Get(), name_);
    if (!journal.empty()) {
      if (const auto next = JournalledNewContents(place_, file_.Get(), before, name_))
        return TextFileReader(name_, Hold(*next, name_), VersionOf(before));
    }
    // Marked, and already whole: proven below as any file read without its lock.
    if (RewriteMarkerOf(file_.Get())) {
      MarkedVersion marked = ProveMarkedVersion(file_.Get(), before, name_);
      if (marked.contents || (!marked.whole && attempt >= ProofAttempts))
        return MarkedReader(std::move(marked), before);
      if (!marked.whole) {
        PauseForOtherCopy(ProofPauseMs);
        continue;
      }
    }
    const auto start = std::chrono::system_clock::now();
    auto held = HoldWhole(file_.Get(), name_);
    const bool proven = JournalIdentity(place_) == journal &&
                        Unchanged(before, StatusOf(file_.Get(), name_)) &&
                        ChangedWellBefore(before, start);
    if (!proven && attempt < ProofAttempts) {
      PauseForOtherCopy(ProofPauseMs);
      continue;
    }
    if (!proven) return Unproven(std::move(held), before);
    return TextFileReader(name_, std::move(held), VersionOf(before));
  }
}

}  // namespace

std::unique_ptr<ReaderCalls> BeginReaderCalls(const std::string& name) {
  return std::make_unique<PosixReaderCalls>(name);
}

void CreateEmptyFile(const std::string& name) {
  // Exclusive: whatever is there already, even a file that cannot be read, a named
  // pipe or a link, is left as it is and never waited on or followed.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return;
  if (fd < 0) RaiseOsError(errno, IoOperation::Open, name);
  if (::close(fd) != 0) RaiseOsError(errno, IoOperation::Close, name);
}

bool WriteNewFile(const std::string& name, std::string_view contents) {
  // Exclusive and not following: any entry by that name, a link to nowhere included,
  // makes it taken.
  FileDescriptor file(
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
  if (!file.IsOpen()) {
    if (errno == EEXIST) return false;
    RaiseOsError(errno, IoOperation::Open, name);
  }
  int error = WriteAllAt(file.Get(), contents, 0);
  if (error == 0 && ::fsync(file.Get()) != 0) error = errno;
  if (const int closeError = file.Close(); error == 0) error = closeError;
  if (error != 0) {
    ::unlink(name.c_str());
    RaiseOsError(error, IoOperation::Write, name);
  }
  return true;
}

namespace {

std::optional<std::string> OwnFolder(const char* path) {
  if (path == nullptr || path[0] != '/') return std::nullopt;
  std::string folder = path;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return std::nullopt;
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

}  // namespace

std::string LockHolderOf(const std::string& name) {
  try {
    const TrustedPlace place = FollowTrustedLinks(name);
    struct stat folder {};
    if (place.error == 0 && ::fstat(place.folder.Get(), &folder) == 0) {
      if (std::string holder = DescribeLockHolder(folder); !holder.empty()) return holder;
    }
    return place.entry ? DescribeLockHolder(*place.entry) : std::string();
  } catch (const RuntimeError&) {
    return {};
  }
}

// HOME as the user set it, else the one the user database gives.
std::optional<std::string> UserHomeFolder() {
  if (auto home = OwnFolder(std::getenv("HOME"))) return home;
  const struct passwd* user = ::getpwuid(::geteuid());
  return user != nullptr ? OwnFolder(user->pw_dir) : std::nullopt;
}

}  // namespace grocer
