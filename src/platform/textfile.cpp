#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "errors.h"
#include "file_system.h"

namespace grocer {

namespace {

constexpr char CtrlZ = 26;
constexpr char Cr = 13;
constexpr char Lf = 10;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Carriage return, line feed, or the two together: files moved through other systems
// end their lines either way.
bool IsLineEnd(char c) {
  return c == Cr || c == Lf;
}
bool IsSeparator(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

SaveFaultHook& FaultHook() {
  static SaveFaultHook hook;
  return hook;
}

int InjectedFault(SaveStep step, const std::string& name) {
  return FaultHook() ? FaultHook()(step, name) : 0;
}

std::size_t DigitsFrom(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < text.size() && IsDigit(text[pos + n]))
    ++n;
  return n;
}

}  // namespace

std::size_t NumberLength(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t intDigits = DigitsFrom(text, pos);
  pos += intDigits;
  std::size_t fracDigits = 0;
  if (pos < text.size() && text[pos] == '.') {
    fracDigits = DigitsFrom(text, pos + 1);
    pos += 1 + fracDigits;
  }
  if (intDigits + fracDigits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    std::size_t expPos = pos + 1;
    if (expPos < text.size() && (text[expPos] == '+' || text[expPos] == '-')) ++expPos;
    const std::size_t expDigits = DigitsFrom(text, expPos);
    if (expDigits > 0) pos = expPos + expDigits;
  }
  return pos;
}

std::optional<double> ParseReal(std::string_view text) {
  if (text.empty() || NumberLength(text) != text.size()) return std::nullopt;
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  // Too large for a real: unreadable, never silently infinite or 0.
  if (std::isinf(value)) return std::nullopt;
  return value;
}

TextFileReader::TextFileReader(std::string name, std::string text, FileVersion version)
    : name_(std::move(name)), text_(std::move(text)), version_(version) {
  if (const auto end = text_.find(CtrlZ); end != std::string::npos) text_.resize(end);
}

std::optional<TextFileReader> TextFileReader::Open(const std::string& name, int* osError) {
  RecoverInterruptedSave(name);
  // Non-blocking, so that a named pipe or a device by that name is never waited on.
  const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) {
    const int error = errno;
    if (osError != nullptr) *osError = error;
    // Only a file that is not there is missing; one that is there but cannot be read
    // must never be taken for missing, or the next save would replace it.
    if (error == ENOENT) return std::nullopt;
    RaiseOsError(error, IoOperation::Open, name);
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) RaiseOsError(errno, IoOperation::Open, name);
  if (!S_ISREG(info.st_mode)) RaiseRuntimeError(AccessDenied, name + " (not a regular file)");
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseOsError(errno, IoOperation::Read, name);
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return TextFileReader(name, std::move(text), VersionOf(info));
}

std::string TextFileReader::ReadText(std::size_t maxLength) {
  std::string result;
  while (result.size() < maxLength && pos_ < text_.size() && !IsLineEnd(text_[pos_]))
    result.push_back(text_[pos_++]);
  return result;
}

// A line feed directly after a carriage return belongs to the same line end.
bool TextFileReader::EndsLineAt(std::size_t pos) const {
  return text_[pos] == Cr || (text_[pos] == Lf && (pos == 0 || text_[pos - 1] != Cr));
}

double TextFileReader::ReadReal() {
  while (pos_ < text_.size() && IsSeparator(text_[pos_])) {
    if (EndsLineAt(pos_)) ++line_;
    ++pos_;
  }
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !IsSeparator(text_[pos_]))
    ++pos_;
  if (start == pos_) return 0.0;
  std::string_view token = std::string_view(text_).substr(start, pos_ - start);
  // A negative number written right after another one ("...E+00-1.5...") starts where
  // the first one ends.
  const std::size_t length = NumberLength(token);
  if (length > 0 && length < token.size() && (token[length] == '-' || token[length] == '+') &&
      NumberLength(token.substr(length)) > 0) {
    token = token.substr(0, length);
    pos_ = start + length;
  }
  const auto value = ParseReal(token);
  if (!value)
    RaiseRuntimeError(InvalidNumericFormat, name_ + " line " + std::to_string(recordLine_));
  return *value;
}

void TextFileReader::ReadLn() {
  while (pos_ < text_.size() && !IsLineEnd(text_[pos_]))
    ++pos_;
  if (pos_ < text_.size()) {
    const bool cr = text_[pos_] == Cr;
    ++pos_;
    ++line_;
    if (cr && pos_ < text_.size() && text_[pos_] == Lf) ++pos_;
  }
  recordLine_ = line_;
}

// The save of one file, from the folder lock to the contents put in place.
//
// A save normally writes a temporary beside the target and renames it over the target.
// That would split a file with a second hard link into two, and would give the file
// the saver's group where the saver may not set the old one (which shuts the rest of a
// household out of a shared file). Such files are rewritten in place instead, made
// crash-safe by a journal: the complete new contents are committed under the fixed
// name ".<base>.journal" first, then copied into the target, then the journal goes. A
// save or read that finds a journal completes that copy first. The journal lives in
// the folder of the name saved through, so a hard link in another folder does not see
// it.
struct AtomicFileWriter::Save {
  const std::string& name;  // the user's name for the file, for run-time errors
  std::optional<FileVersion> expected;
  FilePlace place;  // the target, links followed
  FolderLock lock;
  std::optional<struct stat> old;  // the target before the save, when there is one
  FileDescriptor target;           // the old target, open for writing
  FileDescriptor temporary;
  std::string temporaryPath;
  bool inPlace = false;
  FileVersion saved;

  Save(const std::string& fileName, std::optional<FileVersion> expectedVersion)
      : name(fileName), expected(expectedVersion) {}
  ~Save() { Abandon(); }
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  void Begin();
  void OpenTarget();
  void CreateTemporary();
  bool KeepOwnerAndGroup();
  SaveOutcome Finish();
  void PutInPlace();
  void Abandon();
  std::string JournalPath() const { return place.Beside(JournalName(place.base)); }
};

namespace {

std::chrono::milliseconds& LockPatience() {
  static std::chrono::milliseconds patience{5000};
  return patience;
}

// Copies a committed journal into the target in place and removes it. A journal or a
// target this user may not open is left alone.
void ApplyJournal(const FilePlace& place, const std::string& name, int folderFd) {
  const std::string journalPath = place.Beside(JournalName(place.base));
  const FileDescriptor journal(
      ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!journal.IsOpen() || ::fstat(journal.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const std::string targetPath = place.Path();
  if (::lstat(targetPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const FileDescriptor target(
      ::open(targetPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!target.IsOpen()) return;
  if (const int error = RewriteInPlace(journal.Get(), target.Get(), info.st_mtim))
    RaiseOsError(error, IoOperation::Write, name);
  ::unlink(journalPath.c_str());
  if (const int error = SyncFolder(folderFd)) RaiseOsError(error, IoOperation::Write, name);
}

}  // namespace

void AtomicFileWriter::Save::Begin() {
  int error = 0;
  const auto resolved = FollowLinks(name, &error);
  if (!resolved) RaiseOsError(error, IoOperation::Open, name);
  place = *resolved;
  lock = FolderLock::Acquire(place.FolderPath(), LockPatience());
  if (lock.Status() == FolderLock::State::Busy) return;
  ApplyJournal(place, name, lock.FolderFd());
  OpenTarget();
  // Without the lock another copy's live temporary could be among them.
  if (lock.IsHeld()) RemoveStaleTemporaries(lock.FolderFd(), place.base);
  CreateTemporary();
}

// Refuses what a save must not replace: anything but a regular file, or a file the
// user may not write (opening it for writing asks the system, ACLs and all).
void AtomicFileWriter::Save::OpenTarget() {
  const std::string path = place.Path();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return;  // a new file (or a dangling link's target)
    RaiseOsError(errno, IoOperation::Open, name);
  }
  if (!S_ISREG(info.st_mode)) RaiseRuntimeError(AccessDenied, name);
  target = FileDescriptor(
      ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!target.IsOpen()) RaiseOsError(errno, IoOperation::Open, name);
  if (::fstat(target.Get(), &info) != 0) RaiseOsError(errno, IoOperation::Open, name);
  if (!S_ISREG(info.st_mode)) RaiseRuntimeError(AccessDenied, name);
  old = info;
}

void AtomicFileWriter::Save::CreateTemporary() {
  std::string pattern = place.Beside(TemporaryPattern(place.base));
  int fault = InjectedFault(SaveStep::Create, name);
  if (fault == 0) {
    temporary = FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!temporary.IsOpen()) fault = errno;
  }
  if (fault != 0) RaiseOsError(fault, IoOperation::Open, name);
  temporaryPath = pattern;
  if (!old) {
    // New files get the usual permissions, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temporary.Get(), 0666 & ~mask);
    return;
  }
  const bool groupKept = KeepOwnerAndGroup();
  inPlace = old->st_nlink > 1 || !groupKept;
  // Set after the owner, which clears set-id bits. A journal that has not the file's
  // group does not let the saver's group read what the file's group alone may.
  const mode_t mode = old->st_mode & 07777;
  ::fchmod(temporary.Get(), groupKept ? mode : mode & ~(S_IRWXG | S_ISGID));
}

// The old owner and group where the user may set them, else the old group alone. True
// when the temporary has the old group.
bool AtomicFileWriter::Save::KeepOwnerAndGroup() {
  struct stat info {};
  if (::fstat(temporary.Get(), &info) != 0) return false;
  if (info.st_uid == old->st_uid && info.st_gid == old->st_gid) return true;
  if (::fchown(temporary.Get(), old->st_uid, old->st_gid) == 0) return true;
  return ::fchown(temporary.Get(), static_cast<uid_t>(-1), old->st_gid) == 0;
}

SaveOutcome AtomicFileWriter::Save::Finish() {
  if (expected && CurrentFileVersion(place.Path()) != *expected) {
    Abandon();
    return SaveOutcome::ChangedElsewhere;
  }
  // Successive saves must differ in version even within one tick of the file system's
  // clock, or a copy that loaded the file just before could not tell.
  if (old && !inPlace) KeepModifiedAfter(temporary.Get(), old->st_mtim);
  int fault = InjectedFault(SaveStep::Flush, name);
  if (fault == 0 && ::fsync(temporary.Get()) != 0) fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
  saved = FileVersionOfDescriptor(temporary.Get());
  fault = InjectedFault(SaveStep::Close, name);
  if (const int error = temporary.Close(); error != 0 && fault == 0) fault = error;
  if (fault != 0) RaiseOsError(fault, IoOperation::Close, name);
  PutInPlace();
  if (const int error = SyncFolder(lock.FolderFd())) RaiseOsError(error, IoOperation::Write, name);
  lock.Release();
  return SaveOutcome::Saved;
}

void AtomicFileWriter::Save::PutInPlace() {
  const std::string journalPath = JournalPath();
  const std::string destination = inPlace ? journalPath : place.Path();
  int fault = InjectedFault(SaveStep::Rename, name);
  if (fault == 0 && ::rename(temporaryPath.c_str(), destination.c_str()) != 0) fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name);
  temporaryPath.clear();
  if (!inPlace) {
    // A journal no one could apply is older than this save: it must not come back.
    ::unlink(journalPath.c_str());
    return;
  }
  // The commit point: from here on the new contents survive a crash.
  if (const int error = SyncFolder(lock.FolderFd())) RaiseOsError(error, IoOperation::Write, name);
  const FileDescriptor journal(::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!journal.IsOpen()) RaiseOsError(errno, IoOperation::Write, name);
  if (const int error = RewriteInPlace(journal.Get(), target.Get(), old->st_mtim))
    RaiseOsError(error, IoOperation::Write, name);
  saved = FileVersionOfDescriptor(target.Get());
  if (::unlink(journalPath.c_str()) != 0) RaiseOsError(errno, IoOperation::Write, name);
}

void AtomicFileWriter::Save::Abandon() {
  temporary.Close();
  if (!temporaryPath.empty()) ::unlink(temporaryPath.c_str());
  temporaryPath.clear();
  lock.Release();
}

AtomicFileWriter::AtomicFileWriter(std::string name, std::optional<FileVersion> expected)
    : name_(std::move(name)), save_(std::make_unique<Save>(name_, expected)) {
  save_->Begin();
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= 4096) FlushBuffer();
}

void AtomicFileWriter::FlushBuffer() {
  if (!save_->temporary.IsOpen()) {
    buffer_.clear();  // a busy save writes nothing
    return;
  }
  std::size_t done = 0;
  while (done < buffer_.size()) {
    int fault = InjectedFault(SaveStep::Write, name_);
    ssize_t wrote = -1;
    if (fault == 0) {
      wrote = ::write(save_->temporary.Get(), buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) fault = errno;
    }
    if (fault != 0) RaiseOsError(fault, IoOperation::Write, name_);
    done += static_cast<std::size_t>(wrote);
  }
  buffer_.clear();
}

SaveOutcome AtomicFileWriter::Commit() {
  if (save_->lock.Status() == FolderLock::State::Busy) return SaveOutcome::Busy;
  FlushBuffer();
  return save_->Finish();
}

FileVersion AtomicFileWriter::SavedVersion() const {
  return save_->saved;
}

void RecoverInterruptedSave(const std::string& name) {
  int error = 0;
  const auto place = FollowLinks(name, &error);
  if (!place) return;  // the read that follows reports it
  struct stat info {};
  if (::lstat(place->Beside(JournalName(place->base)).c_str(), &info) != 0) return;
  const FolderLock lock = FolderLock::Acquire(place->FolderPath(), LockPatience());
  if (lock.Status() == FolderLock::State::Busy) return;
  ApplyJournal(*place, name, lock.FolderFd());
}

FileVersion CurrentFileVersion(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? VersionOf(info) : FileVersion{};
}

FileVersion FileVersionOfDescriptor(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? VersionOf(info) : FileVersion{};
}

void CreateEmptyFile(const std::string& name) {
  // Exclusive: whatever is there already, even a file that cannot be read or a named
  // pipe, is left as it is and never waited on.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return;
  if (fd < 0) RaiseOsError(errno, IoOperation::Open, name);
  if (::close(fd) != 0) RaiseOsError(errno, IoOperation::Close, name);
}

void SetSaveFaultHook(SaveFaultHook hook) {
  FaultHook() = std::move(hook);
}

void SetSaveLockPatience(std::chrono::milliseconds patience) {
  LockPatience() = patience;
}

}  // namespace grocer
