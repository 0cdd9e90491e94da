#include "directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <utility>

namespace grocer {

namespace {

// The entry's own type where the folder gives one; a link (to a regular file, it counts)
// and an entry of unknown type are looked up.
bool IsRegularFile([[maybe_unused]] const dirent& entry, const std::string& path) {
#ifdef DT_REG
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
#endif
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
    if (!IsRegularFile(*entry, slash == std::string_view::npos ? name : dir + name)) continue;
    names.push_back(name);
  }
  return SortedFoundFiles(std::move(names));
}

}  // namespace grocer
