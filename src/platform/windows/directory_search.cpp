#include "directory.h"

#include <utility>

#include "errors.h"
#include "link_trust.h"
#include "win32.h"

namespace grocer {

namespace {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Folders, hidden and system files, and what is no file on a disk are never offered.
bool IsOffered(const WIN32_FIND_DATAW& found) {
  constexpr DWORD Left = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_DEVICE;
  return (found.dwFileAttributes & Left) == 0;
}

// A link is offered only where the reader would open it: the user's own (or the
// system's), leading to a file.
bool LeadsToOpenableFile(const WIN32_FIND_DATAW& found, const std::string& path) {
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  try {
    const TrustedPlace place = FollowTrustedLinks(path);
    return place.error == 0 && place.entry &&
           (place.entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace

std::vector<std::string> FindFiles(std::string_view pattern) {
  const auto separator = pattern.find_last_of("/\\");
  const std::string folder =
      separator == std::string_view::npos ? "" : std::string(pattern.substr(0, separator + 1));
  const std::string filePattern =
      UpperCase(separator == std::string_view::npos ? pattern : pattern.substr(separator + 1));
  std::vector<std::string> names;
  // Every name, matched here: the system's own match would also take in long names by
  // their short 8.3 aliases.
  WIN32_FIND_DATAW found{};
  const FindHandle search(::FindFirstFileExW(WideName(folder + "*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0));
  if (!search.IsOpen()) return names;
  do {
    if (!IsOffered(found)) continue;
    const auto name = ProgramName(found.cFileName);
    if (!name || name->front() == '.' || !MatchesFilePattern(filePattern, UpperCase(*name)))
      continue;
    if (!LeadsToOpenableFile(found, folder + *name)) continue;
    names.push_back(*name);
  } while (::FindNextFileW(search.Get(), &found));
  return SortedFoundFiles(std::move(names));
}

}  // namespace grocer
