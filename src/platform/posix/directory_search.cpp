#include "directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "errors.h"
#include "link_trust.h"

namespace grocer {

namespace {

// Only what the reader will open is offered: a regular file the user may read, reached
// only through links the user trusts (another user's link is refused when opened). The
// entry's own type is taken where the folder gives one; a link and an entry of unknown
// type are followed.
bool IsOpenableFile([[maybe_unused]] const dirent& entry, const std::string& path) {
#ifdef DT_REG
  if (entry.d_type == DT_REG) return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
#endif
  try {
    const TrustedPlace place = FollowTrustedLinks(path);
    return place.error == 0 && place.entry && S_ISREG(place.entry->st_mode) &&
           ::faccessat(place.folder.Get(), place.base.c_str(), R_OK, AT_EACCESS) == 0;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace

std::vector<std::string> FindFiles(std::string_view pattern) {
  const auto slash = pattern.rfind('/');
  const std::string dir =
      slash == std::string_view::npos ? "." : std::string(pattern.substr(0, slash + 1));
  const std::string_view filePattern =
      slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), &::closedir);
  if (!handle) return names;
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || !MatchesFilePattern(filePattern, name)) continue;
    if (!IsOpenableFile(*entry, slash == std::string_view::npos ? name : dir + name)) continue;
    names.push_back(name);
  }
  return SortedFoundFiles(std::move(names));
}

}  // namespace grocer
