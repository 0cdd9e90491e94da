// The Windows save under real processes, for test_save_kills.py: a copy that saves one
// file again and again until it is killed, a check of what a kill left, and a copy that
// saves at a signal, racing another.
//
//   save_kills save FILE        says what it read first ("read K", "missing" or "torn")
//                               and what FILE's backup is ("backup K", "backup none" or
//                               "backup torn"), then saves FILE's next version, says
//                               "saved K"; again
//   save_kills check FILE       reads FILE as the program does: "K", "missing" or "torn",
//                               then says what its backup is
//   save_kills race FILE GO     reads FILE, says "ready", waits for GO to exist, saves:
//                               "saved", "changed" or "error N at WHERE"
#include <windows.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_writer.h"
#include "errors.h"
#include "text_reader.h"

namespace {

using grocer::AtomicFileWriter;
using grocer::FileVersion;
using grocer::SaveOutcome;
using grocer::TextFileReader;

// Version k of the file: its number first, then lines enough that a save takes a few
// writes and the sizes differ.
std::string VersionBytes(long k) {
  std::string bytes = "version " + std::to_string(k) + "\r\n";
  const long lines = 60 + k % 90;
  for (long i = 0; i < lines; ++i)
    bytes += "Item " + std::to_string(i) + " of version " + std::to_string(k) + ", 3.59\r\n";
  return bytes;
}

struct Read {
  std::optional<std::string> bytes;  // none when the file is missing
  FileVersion version;
};

Read ReadWhole(const std::string& name) {
  auto reader = TextFileReader::Open(name);
  if (!reader) return {};
  std::string bytes;
  while (!reader->Eof()) {
    bytes += reader->ReadText(1 << 20);
    // The read rules drop line ends; the versions have CR LF after every line.
    bytes += "\r\n";
    reader->ReadLn();
  }
  return {bytes, reader->Version()};
}

// The version number the bytes are, whole; -1 when they are none.
long VersionOf(const std::string& bytes) {
  constexpr std::string_view Prefix = "version ";
  if (bytes.rfind(Prefix, 0) != 0) return -1;
  const long k = std::strtol(bytes.c_str() + Prefix.size(), nullptr, 10);
  return VersionBytes(k) == bytes ? k : -1;
}

void Say(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// What the backup beside the file holds, byte for byte as it is: its name is the file's
// with the extension BAK.
void SayBackup(const std::string& name) {
  const std::wstring backup(name.begin(), name.begin() + static_cast<long>(name.rfind('.')));
  const HANDLE file = ::CreateFileW((backup + L".BAK").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Say("backup none");
  std::string bytes;
  char piece[4096];
  DWORD got = 0;
  while (::ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0)
    bytes.append(piece, got);
  ::CloseHandle(file);
  const long k = VersionOf(bytes);
  Say(k < 0 ? std::string("backup torn") : "backup " + std::to_string(k));
}

SaveOutcome Save(const std::string& name, const std::string& bytes, const FileVersion& expected) {
  AtomicFileWriter file(name, expected);
  file.Write(bytes);
  return file.Commit();
}

int SaveForever(const std::string& name) {
  for (bool first = true;; first = false) {
    const Read read = ReadWhole(name);
    if (!read.bytes) return Say("missing"), 3;
    const long k = VersionOf(*read.bytes);
    if (k < 0) return Say("torn"), 4;
    if (first) {
      Say("read " + std::to_string(k));
      SayBackup(name);
    }
    if (Save(name, VersionBytes(k + 1), read.version) != SaveOutcome::Saved)
      return Say("not saved"), 5;
    Say("saved " + std::to_string(k + 1));
  }
}

int Check(const std::string& name) {
  const Read read = ReadWhole(name);
  if (!read.bytes) return Say("missing"), 0;
  const long k = VersionOf(*read.bytes);
  Say(k < 0 ? std::string("torn") : std::to_string(k));
  SayBackup(name);
  return 0;
}

int Race(const std::string& name, const std::string& go) {
  const Read read = ReadWhole(name);
  if (!read.bytes) return Say("missing"), 3;
  Say("ready");
  const std::wstring signal(go.begin(), go.end());
  while (::GetFileAttributesW(signal.c_str()) == INVALID_FILE_ATTRIBUTES)
    ::Sleep(1);
  const long k = VersionOf(*read.bytes);
  const SaveOutcome outcome = Save(
      name, VersionBytes(k + 1 + static_cast<long>(::GetCurrentProcessId() % 7)), read.version);
  Say(outcome == SaveOutcome::Saved              ? "saved"
      : outcome == SaveOutcome::ChangedElsewhere ? "changed"
                                                 : "busy");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  try {
    if (mode == "save") return SaveForever(argv[2]);
    if (mode == "check") return Check(argv[2]);
    if (mode == "race" && argc > 3) return Race(argv[2], argv[3]);
  } catch (const grocer::RuntimeError& error) {
    Say("error " + std::to_string(error.Code()) + " at " + error.Location());
    return 1;
  } catch (const std::exception& error) {
    Say(std::string("exception ") + error.what());  // a fault to see, not a silent end
    return 1;
  }
  std::fputs("usage: save_kills save|check FILE, or race FILE GO\n", stderr);
  return 2;
}
