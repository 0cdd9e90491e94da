#include "directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "errors.h"
#include "link_trust.h"

namespace grocer {

namespace {

// A matching entry, with its type where the folder gives one.
struct FoundEntry {
  std::string Name;
  int Type = 0;  // the entry's d_type where the system has one, else 0 (unknown)
};

int EntryType([[maybe_unused]] const dirent& entry) {
#ifdef DT_REG
  return entry.d_type;
#else
  return 0;
#endif
}

// Only what the reader will open is offered: a regular file the user may read, reached
// only through links the user trusts (another user's link is refused when opened). The
// entry's own type is taken where the folder gives one; a link and an entry of unknown
// type are followed.
bool IsOpenableFile([[maybe_unused]] int type, const std::string& path) {
#ifdef DT_REG
  if (type == DT_REG) return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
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
  std::vector<FoundEntry> found;
  while (const dirent* entry = ::readdir(handle.get())) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || !MatchesFilePattern(filePattern, name)) continue;
    found.push_back({std::move(name), EntryType(*entry)});
  }
  // Sorted first, so that only the entries the box can show are asked whether they open:
  // a folder of many lists costs a sort, not a look-up of each.
  std::sort(found.begin(), found.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.Name < b.Name; });
  for (const FoundEntry& entry : found) {
    if (names.size() == MaxFoundFiles) break;
    if (IsOpenableFile(entry.Type, slash == std::string_view::npos ? entry.Name : dir + entry.Name))
      names.push_back(entry.Name);
  }
  return names;
}

}  // namespace grocer
