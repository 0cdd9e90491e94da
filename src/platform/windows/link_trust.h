// Which links the program follows on Windows: a symbolic link or a junction (a reparse
// point that names another place) is followed only when the user running the program,
// the system or the administrators own it. In a folder others may write (a shared folder
// on the machine or on the network), a link someone else made could lead anywhere the
// user may write; such a link is refused, and no file is ever created through a link.
// Other reparse points (a file kept in the cloud, a deduplicated file) are files like
// any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "win32.h"

namespace grocer {

// Where a name leads, links followed.
struct TrustedPlace {
  std::wstring folder;  // the entry's folder, a full path ending in a separator
  std::wstring base;    // the entry's name in folder
  bool linked = false;  // a link was followed on the way
  // The entry (never a link) when it exists: its attributes and which file it is.
  std::optional<BY_HANDLE_FILE_INFORMATION> entry;
  DWORD error = 0;  // the Win32 error that stopped the walk (a missing folder...)

  std::wstring Path() const { return folder + base; }
};

// Follows the links at the end of name one at a time. A link that is not the user's,
// the system's or the administrators' is run-time error 5 naming name, said why; too
// many links, or a link of a kind the system does not follow, are errors too. Other
// failures are given in error. The entry may be of any kind: the caller decides what
// it accepts.
TrustedPlace FollowTrustedLinks(const std::string& name);

// The file place's entry is, opened as CreateFileW opens it (a file kept in the cloud is
// the system's to provide). Not open when that fails, with the Win32 error in error;
// ERROR_FILE_NOT_FOUND also when another entry has taken the name since the walk.
Handle OpenFoundFile(const TrustedPlace& place, DWORD access, DWORD flags, DWORD& error);
// Creates the file at place's entry, only where nothing has the name: never through a
// link. Not open, with the Win32 error in error, on failure (ERROR_FILE_EXISTS...).
Handle CreateNewFile(const std::wstring& path, DWORD access, DWORD share, DWORD attributes,
                     DWORD& error);

// Whether two descriptions are of the same file (volume and file index).
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

// The place a link leads to, as its reparse data gives it: a full path, or one relative
// to the link's folder. Nothing for data of any other kind, or cut short.
struct LinkTarget {
  std::wstring path;
  bool relative = false;
  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};
std::optional<LinkTarget> ReparseTarget(std::span<const std::byte> data);

// Whether the object's owner is the user running the program (or the owner the system
// gives what the user creates: the administrators, for a program run as one).
bool IsOwnedByUser(HANDLE object);
// The same, or the system or the administrators: whom the user trusts anyway.
bool IsOwnedByTrusted(HANDLE object);
// Whether the two objects have one owner.
bool HaveSameOwner(HANDLE a, HANDLE b);
// The user's number, the last part of the user's security identifier: the number in the
// names of the user's temporaries.
std::uint64_t UserNumber();

}  // namespace grocer
