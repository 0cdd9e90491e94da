#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "errors.h"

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

TextFileReader::TextFileReader(std::string name, std::string text)
    : name_(std::move(name)), text_(std::move(text)) {
  if (const auto end = text_.find(CtrlZ); end != std::string::npos) text_.resize(end);
}

std::optional<TextFileReader> TextFileReader::Open(const std::string& name, int* osError) {
  // Non-blocking, so that a named pipe or a device by that name is never waited on.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (osError != nullptr) *osError = error;
    // Only a file that is not there is missing; one that is there but cannot be read
    // must never be taken for missing, or the next save would replace it.
    if (error == ENOENT) return std::nullopt;
    RaiseOsError(error, IoOperation::Open, name);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    RaiseOsError(error, IoOperation::Open, name);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    RaiseRuntimeError(AccessDenied, name + " (not a regular file)");
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      RaiseOsError(error, IoOperation::Read, name);
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return TextFileReader(name, std::move(text));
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

AtomicFileWriter::AtomicFileWriter(std::string name) : name_(std::move(name)) {
  const auto slash = name_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  int fault = InjectedFault(SaveStep::Create, name_);
  if (fault == 0) {
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) fault = errno;
  }
  if (fault != 0) RaiseOsError(fault, IoOperation::Open, name_);
  tempName_ = pattern;
  // New files get the usual permissions, not mkstemp's 0600; an existing file keeps its own.
  struct stat old {};
  if (::stat(name_.c_str(), &old) == 0) {
    ::fchmod(fd_, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
}

void AtomicFileWriter::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= 4096) FlushBuffer();
}

void AtomicFileWriter::FlushBuffer() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    int fault = InjectedFault(SaveStep::Write, name_);
    ssize_t wrote = -1;
    if (fault == 0) {
      wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) fault = errno;
    }
    if (fault != 0) RaiseOsError(fault, IoOperation::Write, name_);
    done += static_cast<std::size_t>(wrote);
  }
  buffer_.clear();
}

void AtomicFileWriter::Commit() {
  FlushBuffer();
  int fault = InjectedFault(SaveStep::Flush, name_);
  if (fault == 0 && ::fsync(fd_) != 0) fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name_);
  fault = InjectedFault(SaveStep::Close, name_);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && fault == 0) fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Close, name_);
  fault = InjectedFault(SaveStep::Rename, name_);
  if (fault == 0 && ::rename(tempName_.c_str(), name_.c_str()) != 0) fault = errno;
  if (fault != 0) RaiseOsError(fault, IoOperation::Write, name_);
  tempName_.clear();
}

void CreateEmptyFile(const std::string& name) {
  // Exclusive: whatever is there already, even a file that cannot be read or a named
  // pipe, is left as it is and never waited on.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return;
  if (fd < 0) RaiseOsError(errno, IoOperation::Open, name);
  if (::close(fd) != 0) RaiseOsError(errno, IoOperation::Close, name);
}

void SetSaveFaultHook(SaveFaultHook hook) {
  FaultHook() = std::move(hook);
}

}  // namespace grocer
