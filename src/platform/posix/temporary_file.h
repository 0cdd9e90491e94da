// The temporaries a save writes beside a file on POSIX, under the file's folder held
// open: the new contents, or a backup's copy.
#pragma once

#include <sys/stat.h>

#include <string>

namespace grocer {

// Creates the user's temporary for base in folder, 0600, never through a link: with the
// folder's lock held, by the fixed name (TemporaryName), in place of the leftover of the
// user's own killed save; else, or where something else has that name, by a random one.
// The descriptor and the name, or -1 with errno.
int OpenOwnTemporary(int folder, const std::string& base, bool lockHeld, std::string& name);
// Removes the leftover of the user's own killed save by base's fixed temporary name.
void RemoveOwnLeftover(int folder, const std::string& base);
// Gives the open file old's owner and group where the user may set them, else old's
// group alone: true when it has old's group.
bool KeepOwnerAndGroup(int fd, const struct stat& old);

}  // namespace grocer
