/*
 * Resolves a path part by part from an open folder descriptor, reading each link itself instead of
 * leaving that to the kernel. The parts still to visit wait in a queue: a link puts its target's
 * parts at the front, a folder becomes the new held folder, and the last part is left as the
 * entry. The open then works from that held folder and entry, and starts the walk again when the
 * entry has changed in between.
 */
#include "link_trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>

#include "errors.h"
#include "portability.h"

namespace grocer {

namespace {

// As the kernel's own limit for one path.
constexpr int MaxLinksFollowed = 40;

bool IsTrusted(const struct stat& link) {
  return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// The parts of a path; "" and "." name the folder they are in and are left out.
void PushParts(std::deque<std::string>& pending, std::string_view path) {
  // Gathered apart first so that the new parts keep their order ahead of what is pending: with "c"
  // waiting, the target "a//./b" leaves a, b, c. A ".." stays as a part and is looked up in the
  // held folder.
  std::deque<std::string> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

void StartAt(TrustedPlace& place, bool root) {
  place.folder = FileDescriptor(::open(root ? "/" : ".", SearchOnly | O_DIRECTORY | O_CLOEXEC));
  place.folderName = root ? "/" : "";
  if (!place.folder.IsOpen()) place.error = errno;
}

std::optional<std::string> ReadLinkAt(int folder, const std::string& part, int& error) {
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(folder, part.c_str(), target, sizeof target);
  if (length < 0) {
    error = errno;
    return std::nullopt;
  }
  // readlinkat cuts a long target short without an error, so a full buffer counts as cut.
  if (static_cast<std::size_t>(length) == sizeof target) {
    error = ENAMETOOLONG;
    return std::nullopt;
  }
  return std::string(target, static_cast<std::size_t>(length));
}

}  // namespace

TrustedPlace FollowTrustedLinks(const std::string& name) {
  TrustedPlace place;
  StartAt(place, name.starts_with('/'));
  std::deque<std::string> pending;
  PushParts(pending, name);
  int links = 0;
  while (place.error == 0 && !pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    struct stat info {};
    if (::fstatat(place.folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      place.error = errno;
      // A missing last part is a result, not an error: base is set and entry stays empty, so that
      // the caller may create it.
      if (place.error == ENOENT && pending.empty()) {
        place.error = 0;
        place.base = part;
      }
      return place;
    }
    if (S_ISLNK(info.st_mode)) {
      if (!IsTrusted(info)) RaiseRuntimeError(AccessDenied, name + " (another user's link)");
      // The 40th link still passes and the 41st raises; the count also stops links that lead in a
      // circle.
      if (++links > MaxLinksFollowed) RaiseOsError(ELOOP, IoOperation::Open, name);
      const auto target = ReadLinkAt(place.folder.Get(), part, place.error);
      if (!target) return place;
      place.linked = true;
      // A relative target goes on from the held folder, which is the link's own. If the root
      // cannot be opened, the error set here ends the loop.
      if (target->starts_with('/')) StartAt(place, true);
      PushParts(pending, *target);
      continue;
    }
    if (pending.empty()) {
      place.base = part;
      place.entry = info;
      return place;
    }
    if (!S_ISDIR(info.st_mode)) {
      place.error = ENOTDIR;
      return place;
    }
    FileDescriptor next(::openat(place.folder.Get(), part.c_str(),
                                 SearchOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.IsOpen()) {
      // Made a link since it was looked at: look again (counted, so it cannot go on).
      if ((errno == ELOOP || errno == ENOTDIR) && ++links <= MaxLinksFollowed) {
        pending.push_front(part);
        continue;
      }
      place.error = errno;
      return place;
    }
    place.folder = std::move(next);
    place.folderName += part + "/";
  }
  // A link to "/" or "." and nothing after it: a folder.
  if (place.error == 0) RaiseRuntimeError(AccessDenied, name + " (not a regular file)");
  return place;
}

int OpenTrusted(const std::string& name, int flags, mode_t mode, const EntryCheck& accept) {
  // A few tries: the entry may change between the walk and the open (another copy's save
  // renames a new file in place; someone puts a link there).
  for (int attempt = 0;; ++attempt) {
    const TrustedPlace place = FollowTrustedLinks(name);
    if (place.error != 0) {
      errno = place.error;
      return -1;
    }
    // Without O_CREAT, an entry that vanished since the walk gives ENOENT and another try, not a
    // new file.
    int open = (flags & ~O_CREAT & ~O_EXCL) | O_NOFOLLOW | O_CLOEXEC;
    if (!place.entry) {
      if (place.linked || (flags & O_CREAT) == 0) {
        errno = ENOENT;
        return -1;
      }
      // O_EXCL makes the open fail with EEXIST if anything took the name since the walk.
      open |= O_CREAT | O_EXCL;
    } else if ((flags & O_EXCL) != 0) {
      errno = EEXIST;
      return -1;
    } else if (accept && !accept(*place.entry, place.linked)) {
      errno = EACCES;
      return -1;
    }
    const int fd = ::openat(place.folder.Get(), place.base.c_str(), open, mode);
    struct stat opened {};
    if (fd >= 0 && place.entry &&
        (::fstat(fd, &opened) != 0 || opened.st_dev != place.entry->st_dev ||
         opened.st_ino != place.entry->st_ino)) {
      ::close(fd);  // replaced since the walk: looked at again
      if (attempt == 3) {
        errno = EAGAIN;
        return -1;
      }
      continue;
    }
    // errno has meaning here only when fd is negative; attempts 0 to 3 make four tries.
    const bool changed = errno == ELOOP || errno == EEXIST || errno == ENOENT;
    if (fd >= 0 || !changed || attempt == 3) return fd;
  }
}

}  // namespace grocer
