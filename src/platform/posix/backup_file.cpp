/*
 * Looks up, makes and removes the backup entry relative to an open folder descriptor, never by a
 * full path. A backup comes about as a hard link to the old file or as a copy that goes through a
 * temporary and a rename. Failures come back as errno values, so the caller can try the copy when
 * the link fails.
 */
#include "backup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_descriptor.h"
#include "portability.h"
#include "temporary_file.h"

namespace grocer {

BackupEntry FindBackupEntry(int folder, const std::string& backup, const struct stat& file) {
  struct stat info {};
  // The entry itself is examined, so a symbolic link shows as a link and not as its target.
  if (::fstatat(folder, backup.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return {.exists = true,
          .link = S_ISLNK(info.st_mode),
          .plainFile = S_ISREG(info.st_mode),
          .trusted = info.st_uid == ::geteuid() || info.st_uid == file.st_uid,
          .sameFile = info.st_dev == file.st_dev && info.st_ino == file.st_ino};
}

int LinkAsBackup(int folder, const std::string& base, const std::string& backup, bool lockHeld) {
  if (lockHeld) RemoveOwnLeftover(folder, backup);
  // linkat does not replace an existing name, so the earlier backup goes first; ENOENT only means
  // there was none.
  if (::unlinkat(folder, backup.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return ::linkat(folder, base.c_str(), folder, backup.c_str(), 0) == 0 ? 0 : errno;
}

int WriteBackupCopy(int folder, const std::string& backup, std::string_view bytes,
                    const struct stat& file, bool lockHeld) {
  std::string temporaryName;
  FileDescriptor temporary(OpenOwnTemporary(folder, backup, lockHeld, temporaryName));
  if (!temporary.IsOpen()) return errno;
  const bool groupKept = KeepOwnerAndGroup(temporary.Get(), file);
  // Without the old group its bits are dropped: 0664 becomes 0604.
  const mode_t mode = file.st_mode & 0777;
  ::fchmod(temporary.Get(), groupKept ? mode : mode & ~S_IRWXG);
  int error = WriteAllAt(temporary.Get(), bytes, 0);
  if (error == 0 && SyncToStorage(temporary.Get()) != 0) error = errno;
  // Closes even after an error, but the first error is the one kept.
  if (const int closed = temporary.Close(); error == 0) error = closed;
  if (error == 0 && ::renameat(folder, temporaryName.c_str(), folder, backup.c_str()) != 0)
    error = errno;
  if (error != 0) ::unlinkat(folder, temporaryName.c_str(), 0);
  return error;
}

void RemoveBackup(int folder, const std::string& backup) {
  ::unlinkat(folder, backup.c_str(), 0);
}

}  // namespace grocer
