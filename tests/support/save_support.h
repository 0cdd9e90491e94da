// Saves, loads and journals for the tests of the save code, and the folders two users
// share: a sticky one open to all, as /tmp, and a household's group folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_writer.h"
#include "file_notices.h"
#include "text_reader.h"
#include "unprivileged.h"

namespace grocer::testing {

inline constexpr gid_t SharedGroup = 4242;  // a household's group, nobody's primary one
// Two members of the household, each with the group beside their own.
inline constexpr uid_t Neighbour = 65533;
inline const Identity Victim{Nobody, NoGroup, {SharedGroup}};
inline const Identity Member{Neighbour, Neighbour, {SharedGroup}};

// What a save in a child process ended with, as its exit status.
inline constexpr int SavedStatus = 0;
inline constexpr int ChangedElsewhereStatus = 201;
inline constexpr int BusyStatus = 202;

SaveOutcome Save(const std::string& name, std::string_view contents,
                 std::optional<FileVersion> expected = std::nullopt);
// The save's outcome as a status, or the code of its run-time error.
int SaveStatus(const std::string& name, std::string_view contents,
               std::optional<FileVersion> expected = std::nullopt);
// The run-time error's message, or "" when there is none.
std::string SaveMessage(const std::string& name, std::string_view contents);

// A file read as the program reads it: its lines (CR LF, LF or CR ended) and the version
// a save of it expects. Nothing for a missing file.
struct LoadedFile {
  std::vector<std::string> lines;
  FileVersion version;
};
std::optional<LoadedFile> LoadLines(const std::string& name);
// The lines of bytes, cut as the reader cuts them.
std::vector<std::string> LinesOf(std::string_view bytes);

// What the program does first when it reads a file: completes a save of it that was
// cut off (TextFileReader::Open does, before it opens the file).
void CompleteCutOffSave(const std::string& name);

// The journal a save of next over old commits for the file name as it is now.
std::string JournalFor(const std::string& name, std::string_view old, std::string_view next);
// The version of the file as it is, bytes and all, without completing anything first.
FileVersion VersionAsItIs(const std::string& name);

// Runs body in a child process in folder, as the identity when one is given: what body
// returned, or the message of the run-time error it raised ("exception" for any other
// exception, "no identity" when the identity could not be taken).
std::string TextFromChild(const std::function<std::string()>& body,
                          const std::optional<Identity>& as, const std::string& folder = ".");
// The same for a body that returns nothing: "" when it raised no run-time error.
std::string MessageInChild(const std::function<void()>& body, const std::optional<Identity>& as,
                           const std::string& folder = ".");
// The journal notices as text, one a line: "set aside .X.journal.unusable" and the like.
std::string NoticesText(const std::vector<JournalNotice>& notices);
// The backup notices the same way: "link GROCERS.BAK of GROCERS.DTA" and the like.
std::string BackupNoticesText(const std::vector<BackupNotice>& notices);

// A child process that holds the exclusive lock of a folder or a file (what another
// copy's save takes) for a while; the object waits for it to end when it goes.
class LockHolder {
 public:
  LockHolder(const char* what, std::chrono::milliseconds hold);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
};

// Another user's process holding a lock of a file or a folder, as flock(1) takes it
// (flock with LOCK_SH or LOCK_EX on the entry opened for reading), until the object goes.
class ForeignLock {
 public:
  ForeignLock(const std::string& what, int operation, const Identity& as);
  ~ForeignLock();
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

enum class SharedFolderKind { Sticky, Group };
// Makes the folder: mode 1777, or the shared group's with mode 2770. Needs root.
void MakeSharedFolder(const std::string& folder, SharedFolderKind kind);
const char* NameOf(SharedFolderKind kind);

}  // namespace grocer::testing
