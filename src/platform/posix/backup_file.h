// The backup's calls on POSIX, in the folder of the file held open (backup.h has the
// rules): what has the backup's name, and the backup made as a second name of the old
// file, which costs no copy, or as a copy of its bytes, written whole before it takes
// the name.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "backup.h"

namespace grocer {

// What has the name backup in folder; file is the status of the file being replaced.
BackupEntry FindBackupEntry(int folder, const std::string& backup, const struct stat& file);
// Makes the file base also the backup, in place of the user's earlier backup when there
// is one: 0, or the OS error (a file system without hard links, say). lockHeld: under
// the folder's lock, what a killed copy of the backup left is removed too.
int LinkAsBackup(int folder, const std::string& base, const std::string& backup, bool lockHeld);
// Writes bytes, the old contents, to a temporary beside the backup with the old file's
// mode, owner and group where the user may set them (else without the group's access),
// syncs it and renames it over the backup's name: 0, or the OS error, and then the
// temporary is gone. lockHeld: under the folder's lock, the temporary's name is fixed.
int WriteBackupCopy(int folder, const std::string& backup, std::string_view bytes,
                    const struct stat& file, bool lockHeld);
// Removes the user's backup by that name, which no longer is the file's last version.
void RemoveBackup(int folder, const std::string& backup);

}  // namespace grocer
