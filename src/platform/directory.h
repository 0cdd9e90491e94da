// Directory search in the manner of the original system's: ordinary files whose names
// have the 8.3 form (at most 8 characters, a point, at most 3) and match a wildcard
// pattern, sorted by name. Names are compared as the system's file names are: case by
// case on POSIX, whatever their case on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grocer {

inline constexpr std::size_t MaxFoundFiles = 255;

// Whether a bare file name matches a pattern with "*" and "?" in its name and extension.
bool MatchesFilePattern(std::string_view pattern, std::string_view name);
// The names a search found as it gives them: sorted by name, the first MaxFoundFiles.
std::vector<std::string> SortedFoundFiles(std::vector<std::string> names);
// The matching regular, non-hidden files, at most MaxFoundFiles. The pattern may name a
// directory before its last "/" (or, on Windows, "\\"). A directory that cannot be read
// gives no names.
std::vector<std::string> FindFiles(std::string_view pattern);

}  // namespace grocer
