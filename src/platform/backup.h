// The backup a save keeps of the file it replaces: NAME.BAK beside it (GROCERS.BAK,
// 10-14-87.BAK), one generation, replaced at the next save of that file. What has that
// name decides whether there is one: nothing, or a plain file of the user's or of the
// file's owner (a backup a member of the household made), is replaced; anything else is
// left alone, never written through, and the save goes on without a backup, told once a
// run. The sides make the backup with their own calls; the rules are here.
#pragma once

#include <string>
#include <string_view>

#include "file_notices.h"
#include "text_reader.h"

namespace grocer {

// The backup's name beside a file of that name (its last part, no folder): the extension
// replaced by BAK, or BAK added where it has none. Empty for a file that is a .BAK itself.
std::string BackupName(std::string_view base);

// What has the backup's name, as a side of the platform finds it, links not followed.
struct BackupEntry {
  bool exists = false;
  bool link = false;       // a symbolic link, a junction: never followed, never replaced
  bool plainFile = false;  // a regular file (not a folder, a pipe, a device)
  bool trusted = false;    // the user's, or the owner's of the file replaced
  bool sameFile = false;   // the file being replaced itself, under a second name
};

enum class BackupPlan {
  Make,     // nothing there, or a backup of the user's to replace
  HaveOne,  // the file replaced is already there: a save killed after it linked it
  Refused,  // something else has the name: no backup, and a notice
};
// What a save does about the backup, and for Refused, why (the notice's reason). A
// rewrite in place changes every name of the file: a second name is no backup then.
BackupPlan PlanBackup(const BackupEntry& entry, bool rewritesInPlace, BackupNotice::Reason& reason);

// Records why a save kept no backup, for the screen to tell; each backup's name and
// reason is told once a run.
void AddBackupNotice(BackupNotice notice);
void ForgetBackupNotices();

}  // namespace grocer
