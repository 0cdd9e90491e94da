// Which symbolic links the program follows: only those the user running it, or root,
// owns. A link in a folder others may write (a shared /tmp-style folder, a household's
// group folder) could lead anywhere the user may write; such a link is refused, and no
// file is ever created through a link. The walk holds each folder open, so a link put in
// place of a folder after it was checked changes nothing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "file_descriptor.h"

namespace grocer {

// Where a name leads, links followed.
struct TrustedPlace {
  FileDescriptor folder;             // the folder of the entry, open for the *at calls
  std::string folderName;            // the folder as the user would name it: "" or ending in "/"
  std::string base;                  // the entry's name in folder
  bool linked = false;               // a link was followed on the way
  std::optional<struct stat> entry;  // the entry's status (never a link), when it exists
  int error = 0;  // the OS error that stopped the walk (ENOENT for a missing folder...)

  std::string Path() const { return folderName + base; }
};

// Follows the symbolic links of name one at a time, in every part of the path. A link
// that neither the user nor root owns is run-time error 5 naming name, said why; too
// many links are error 3. Other failures are given in error. The entry may be of any
// type: the caller decides what it accepts.
TrustedPlace FollowTrustedLinks(const std::string& name);

// Whether an open may go on with the entry found, given whether a link led there.
using EntryCheck = std::function<bool(const struct stat& entry, bool linked)>;

// open(2) of the file name leads to, following only trusted links (a link of anyone
// else is run-time error 5 naming name). O_CREAT creates the file only where no entry
// of that name exists and no link leads there (a link to no file gives ENOENT). An
// existing entry is opened only if accept, when given, takes it (EACCES otherwise), and
// only as the very entry it took. -1 with errno on any other failure.
int OpenTrusted(const std::string& name, int flags, mode_t mode = 0666,
                const EntryCheck& accept = {});

}  // namespace grocer
