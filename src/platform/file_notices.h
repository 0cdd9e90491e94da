// What a read or a save of a file has to tell the user once the screen can: journals it
// could not use or remove, backups it could not keep. Each is told once a run; the
// program's reset forgets them.
#pragma once

#include <string>
#include <vector>

namespace grocer {

// What a read or a save did with a journal it could not use, or could not remove.
struct JournalNotice {
  enum class Kind {
    SetAside,     // not this file's cut-off save: moved to journalPath, never applied
    LeftInPlace,  // the same, but it could not be moved: it is still at journalPath
    NoNameFree,   // the same, but every name to set it aside was taken: it is still there
    // The file kept changing while it was read without its lock, with no journal to prove
    // a version of it: read as it was, and never saved over (journalPath names the file).
    ChangedWhileRead,
    NotRemoved,  // applied, but it could not be removed from journalPath
  };
  Kind kind;
  std::string fileName;  // the name the user knows the file by
  std::string journalPath;
  friend bool operator==(const JournalNotice&, const JournalNotice&) = default;
};
// The notices since the last call, oldest first; each journal is told once a run.
std::vector<JournalNotice> TakeJournalNotices();

// Why a save kept no backup of the file it replaced (backup.h).
struct BackupNotice {
  enum class Reason {
    Link,        // a link has the backup's name: never followed, left alone
    NotAFile,    // a folder, a pipe or the like has it: left alone
    OtherUsers,  // another user's file has it: left alone
    NotWritten,  // the backup could not be made (a full disk...): none is left
  };
  Reason reason;
  std::string fileName;    // the name the user knows the file by
  std::string backupPath;  // where the backup would be
  friend bool operator==(const BackupNotice&, const BackupNotice&) = default;
};
// The notices since the last call, oldest first; each is told once a run.
std::vector<BackupNotice> TakeBackupNotices();

// Records what a read or a save did with a journal it could not use, for the screen to
// tell. identity names the journal file itself, so that each is told once a run.
void AddJournalNotice(JournalNotice notice, const std::string& identity);
// Forgets the notices of the run, journals' and backups' both.
void ForgetFileNotices();

}  // namespace grocer
