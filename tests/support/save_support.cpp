/*
 * Drives the save code from tests and turns its results into plain values: statuses, messages,
 * lines and notice texts. Work that needs another user or another process runs in a forked child,
 * which reports back through a pipe, and the parent closes its own write end before it reads. The
 * lock classes use the same pipe as a signal: their constructors return after the child has
 * answered whether it holds the lock, so a test can start its save at once.
 */
#include "save_support.h"

#include "text_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "atomic_writer.h"
#include "errors.h"
#include "file_descriptor.h"
#include "file_notices.h"
#include "journal_format.h"

namespace grocer::testing {

SaveOutcome Save(const std::string& name, std::string_view contents,
                 std::optional<FileVersion> expected) {
  AtomicFileWriter file(name, expected);
  file.Write(contents);
  return file.Commit();
}

int SaveStatus(const std::string& name, std::string_view contents,
               std::optional<FileVersion> expected) {
  try {
    switch (Save(name, contents, expected)) {
      case SaveOutcome::Saved:
        return SavedStatus;
      case SaveOutcome::ChangedElsewhere:
        return ChangedElsewhereStatus;
      case SaveOutcome::Busy:
        return BusyStatus;
      // Refused leaves the switch and ends in the 1 below, which is none of the named statuses.
      case SaveOutcome::Refused:  // the program's, never a writer's
        break;
    }
  } catch (const RuntimeError& error) {
    return error.Code();
  }
  return 1;
}

std::string SaveMessage(const std::string& name, std::string_view contents) {
  try {
    Save(name, contents);
  } catch (const RuntimeError& error) {
    return error.Message();
  }
  return "";
}

std::optional<LoadedFile> LoadLines(const std::string& name) {
  auto file = TextFileReader::Open(name);
  if (!file) return std::nullopt;
  LoadedFile loaded;
  while (!file->Eof()) {
    loaded.lines.push_back(file->ReadText(1000));
    file->ReadLn();
  }
  loaded.version = file->Version();
  return loaded;
}

// A line is stored when its ending is met, so empty lines in the middle are kept: "a\r\nb\rc"
// gives a, b and c, and "a\n\n" gives a and an empty line.
std::vector<std::string> LinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      line.push_back(bytes[i]);
      continue;
    }
    // Steps over the LF of a CR LF pair, which would otherwise count as a second ending and add an
    // empty line.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back(std::exchange(line, {}));
  }
  // Text after the last ending is a line too, but an ending at the very end starts no further one.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The reader that Open returns is dropped at once, as what matters is the work Open does on the
// way.
void CompleteCutOffSave(const std::string& name) {
  TextFileReader::Open(name);
}

// The header carries the device and inode of the file that has the name now, so the file must
// exist, and replacing it afterwards leaves the journal describing another file. Sizes and
// checksums come in the same order as the contents after the header: next first, then old.
std::string JournalFor(const std::string& name, std::string_view old, std::string_view next) {
  struct stat info {};
  EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
  const JournalHeader header{static_cast<std::uint64_t>(info.st_dev),
                             static_cast<std::uint64_t>(info.st_ino),
                             next.size(),
                             ChecksumOf(next),
                             old.size(),
                             ChecksumOf(old)};
  return JournalHeaderText(header) + std::string(next) + std::string(old);
}

// Opens the file directly, since TextFileReader::Open would first complete a cut-off save. A file
// that can't be opened gives a default FileVersion.
FileVersion VersionAsItIs(const std::string& name) {
  const FileDescriptor file(::open(name.c_str(), O_RDONLY));
  return file.IsOpen() ? VersionWithChecksum(file.Get()) : FileVersion{};
}

std::string MessageInChild(const std::function<void()>& body, const std::optional<Identity>& as,
                           const std::string& folder) {
  return TextFromChild(
      [&] {
        body();
        return std::string();
      },
      as, folder);
}

std::string NoticesText(const std::vector<JournalNotice>& notices) {
  std::string text;
  for (const JournalNotice& notice : notices) {
    switch (notice.kind) {
      case JournalNotice::Kind::SetAside:
        text += "set aside ";
        break;
      case JournalNotice::Kind::LeftInPlace:
        text += "left ";
        break;
      case JournalNotice::Kind::NotRemoved:
        text += "not removed ";
        break;
      case JournalNotice::Kind::NoNameFree:
        text += "no free name for ";
        break;
      case JournalNotice::Kind::ChangedWhileRead:
        text += "changed while read ";
        break;
    }
    text += notice.journalPath + " of " + notice.fileName + "\n";
  }
  return text;
}

std::string BackupNoticesText(const std::vector<BackupNotice>& notices) {
  std::string text;
  for (const BackupNotice& notice : notices) {
    switch (notice.reason) {
      case BackupNotice::Reason::Link:
        text += "link ";
        break;
      case BackupNotice::Reason::NotAFile:
        text += "not a file ";
        break;
      case BackupNotice::Reason::OtherUsers:
        text += "another user's ";
        break;
      case BackupNotice::Reason::NotWritten:
        text += "not written ";
        break;
    }
    text += notice.backupPath + " of " + notice.fileName + "\n";
  }
  return text;
}

// The child's text travels through the pipe and its exit status says whether to believe it. The
// body here returns 0 when the whole text was written, 96 when it was not and 97 when the folder
// could not be entered; 98 and 99 come from outside it. A run-time error's message is sent like a
// normal result, so a caller can't tell the two apart by status.
std::string TextFromChild(const std::function<std::string()>& body,
                          const std::optional<Identity>& as, const std::string& folder) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = StartChild(
      [&] {
        ::close(fds[0]);
        std::string message;
        try {
          if (::chdir(folder.c_str()) != 0) return 97;
          message = body();
        } catch (const RuntimeError& error) {
          message = error.Message();
        }
        const bool told =
            ::write(fds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        return told ? 0 : 96;
      },
      as);
  ::close(fds[1]);
  // Reads to end of file before waiting for the child. The other way round, a text larger than the
  // pipe holds would block the child in write while the parent waited for it to exit.
  std::string message;
  char piece[256];
  for (ssize_t got = 0; (got = ::read(fds[0], piece, sizeof piece)) > 0;)
    message.append(piece, static_cast<std::size_t>(got));
  ::close(fds[0]);
  switch (WaitForChild(child)) {
    case 0:
      return message;
    case 98:
      return "no identity";
    case 99:
      return "exception";
    default:
      return "child failed";
  }
}

// The hold time starts after the child has reported its lock, so the lock lasts at least that long
// beyond the answer. The child leaves through _exit, which runs none of the test program's exit
// handlers.
LockHolder::LockHolder(const char* what, std::chrono::milliseconds hold) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Never closed by hand: a flock lock lasts as long as its open file, here until the child
    // exits.
    const int fd = ::open(what, O_RDONLY);
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    if (::write(fds[1], locked ? "l" : "n", 1) != 1) ::_exit(1);
    ::usleep(static_cast<useconds_t>(hold.count() * 1000));
    ::_exit(0);
  }
  ::close(fds[1]);
  char answer = 0;
  EXPECT_EQ(::read(fds[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'l');
  ::close(fds[0]);
}

// Blocks for whatever is left of the hold time, and also reaps the child.
LockHolder::~LockHolder() {
  ::waitpid(pid_, nullptr, 0);
}

ForeignLock::ForeignLock(const std::string& what, int operation, const Identity& as) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_ = StartChild(
      [&] {
        ::close(fds[0]);
        const int fd = ::open(what.c_str(), O_RDONLY | O_CLOEXEC);
        const bool locked = fd >= 0 && ::flock(fd, operation) == 0;
        // Answers in both cases, so the parent's read gets its byte even when the lock was not
        // taken; the child then ends instead of pausing.
        if (::write(fds[1], locked ? "l" : "n", 1) != 1 || !locked) return 1;
        for (;;)
          ::pause();
      },
      as);
  ::close(fds[1]);
  char answer = 0;
  EXPECT_EQ(::read(fds[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'l') << "the other user's lock of " << what;
  ::close(fds[0]);
}

// The child pauses without end, so it has to be killed. Waiting for it means that the process is
// gone, and its lock with it, before the destructor returns.
ForeignLock::~ForeignLock() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

// The mode is set by chmod because the umask takes bits away from what create_directory asks for.
// In the sticky folder users can't remove or rename each other's entries; in the group folder the
// set-group-ID bit gives new entries the folder's group.
void MakeSharedFolder(const std::string& folder, SharedFolderKind kind) {
  std::filesystem::create_directory(folder);
  if (kind == SharedFolderKind::Sticky) {
    EXPECT_EQ(::chmod(folder.c_str(), 01777), 0);
  } else {
    EXPECT_EQ(::chown(folder.c_str(), 0, SharedGroup), 0);
    EXPECT_EQ(::chmod(folder.c_str(), 02770), 0);
  }
}

const char* NameOf(SharedFolderKind kind) {
  return kind == SharedFolderKind::Sticky ? "sticky folder" : "group folder";
}

}  // namespace grocer::testing
