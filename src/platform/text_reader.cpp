// The text-file read rules over the bytes of an open file, taken in pieces: what is read
// is kept, with enough after it to know whether there is more.
#include <utility>

#include "errors.h"
#include "text_reader.h"

namespace grocer {

namespace {

constexpr char CtrlZ = 26;
constexpr char Cr = 13;
constexpr char Lf = 10;
// No number the program writes comes near this; a longer one is unreadable, so that a
// line of digits cannot make the reader hold the file.
constexpr std::size_t MaxNumberLength = 4096;
// Tries of an open whose file changed between the walk and the open (another copy's save
// put a new one in place, or cut off a rewrite, meanwhile).
constexpr int OpenAttempts = 5;

// Carriage return, line feed, or the two together: files moved through other systems
// end their lines either way.
bool IsLineEnd(char c) {
  return c == Cr || c == Lf;
}
bool IsSeparator(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::optional<TextFileReader> TextFileReader::Open(const std::string& name) {
  const std::unique_ptr<ReaderCalls> calls = BeginReaderCalls(name);
  for (int attempt = 1;; ++attempt) {
    const bool lastTry = attempt >= OpenAttempts;
    if (!calls->FindEntry()) {
      if (calls->PutBackCutOffSave()) continue;
      return std::nullopt;
    }
    calls->RecoverCutOffSave();
    const ReaderCalls::Opened opened = calls->OpenEntry(lastTry);
    if (opened == ReaderCalls::Opened::Missing) return std::nullopt;
    if (opened == ReaderCalls::Opened::Again) continue;
    if (auto reader = calls->Reader(lastTry)) return reader;
  }
}

TextFileReader::TextFileReader(std::string name, std::unique_ptr<Source> source, FileVersion opened)
    : name_(std::move(name)), source_(std::move(source)), opened_(opened) {}

// True when count bytes of text are there from pos_, taking pieces from the source until
// they are or the text ends.
bool TextFileReader::Have(std::size_t count) {
  while (window_.size() - pos_ < count) {
    if (textEnded_ || sourceEnded_) return false;
    window_.erase(0, pos_);
    pos_ = 0;
    char piece[PieceSize];
    const std::size_t got = source_->Read(piece, sizeof piece);
    if (got == 0) {
      sourceEnded_ = true;
      continue;
    }
    const std::string_view bytes(piece, got);
    checksum_.Add(bytes);
    const auto end = bytes.find(CtrlZ);
    textEnded_ = end != std::string_view::npos;
    window_.append(bytes.substr(0, end));
  }
  return true;
}

void TextFileReader::Consume(std::size_t count) {
  previous_ = At(count - 1);
  pos_ += count;
}

bool TextFileReader::Eof() {
  return !Have(1);
}

std::string TextFileReader::ReadText(std::size_t maxLength) {
  std::string result;
  while (result.size() < maxLength && Have(1) && !IsLineEnd(At(0))) {
    result.push_back(At(0));
    Consume(1);
  }
  return result;
}

// A line feed directly after a carriage return belongs to the same line end.
bool TextFileReader::EndsLineHere() const {
  return At(0) == Cr || (At(0) == Lf && previous_ != Cr);
}

double TextFileReader::ReadReal() {
  while (Have(1) && IsSeparator(At(0))) {
    if (EndsLineHere()) ++line_;
    Consume(1);
  }
  std::size_t length = 0;
  while (Have(length + 1) && !IsSeparator(At(length))) {
    if (++length > MaxNumberLength)
      RaiseRuntimeError(InvalidNumericFormat, name_ + " line " + std::to_string(recordLine_));
  }
  if (length == 0) return 0.0;
  std::string_view token = std::string_view(window_).substr(pos_, length);
  // A negative number written right after another one ("...E+00-1.5...") starts where
  // the first one ends.
  const std::size_t first = NumberLength(token);
  if (first > 0 && first < token.size() && (token[first] == '-' || token[first] == '+') &&
      NumberLength(token.substr(first)) > 0)
    token = token.substr(0, first);
  const auto value = ParseReal(token);
  if (!value)
    RaiseRuntimeError(InvalidNumericFormat, name_ + " line " + std::to_string(recordLine_));
  Consume(token.size());
  return *value;
}

void TextFileReader::ReadLn() {
  while (Have(1) && !IsLineEnd(At(0)))
    Consume(1);
  if (Have(1)) {
    const bool cr = At(0) == Cr;
    Consume(1);
    ++line_;
    if (cr && Have(1) && At(0) == Lf) Consume(1);
  }
  recordLine_ = line_;
}

FileVersion TextFileReader::Version() {
  FileVersion version = opened_;
  if (!Eof() || !source_->Proven()) return version;
  // The bytes after a Ctrl-Z are not text, but they are the file's.
  char piece[PieceSize];
  while (!sourceEnded_) {
    const std::size_t got = source_->Read(piece, sizeof piece);
    sourceEnded_ = got == 0;
    checksum_.Add(std::string_view(piece, got));
  }
  version.checksum = checksum_.Value();
  return version;
}

FileVersion CurrentFileVersion(const std::string& name) {
  auto file = TextFileReader::Open(name);
  if (!file) return FileVersion{};
  while (!file->Eof())
    file->ReadLn();
  return file->Version();
}

}  // namespace grocer
