/*
 * Matches file names against wildcard patterns and puts found names in order. Name and extension
 * are compared separately, each padded with blanks to 8 or 3 characters, so that a match is a
 * comparison position by position.
 */
#include "directory.h"

#include <algorithm>

namespace grocer {

namespace {

constexpr std::size_t NameLength = 8;
constexpr std::size_t ExtensionLength = 3;

struct DosName {
  std::string name;
  std::string extension;
};

// Splits a name of the 8.3 form into out; false for any other name.
bool SplitDosName(std::string_view text, DosName& out) {
  const auto dot = text.find('.');
  const std::string_view name = text.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // A leading point leaves the name empty, so ".abc" is refused, while a name without a point
  // passes with an empty extension.
  if (name.empty() || name.size() > NameLength || ext.size() > ExtensionLength) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  out = DosName{std::string(name), std::string(ext)};
  return true;
}

// A pattern part as a fixed-width template: "*" fills the rest with "?".
std::string ExpandPatternPart(std::string_view part, std::size_t width) {
  std::string out;
  for (const char c : part) {
    if (out.size() == width) break;
    if (c == '*') {
      out.resize(width, '?');
      break;
    }
    out.push_back(c);
  }
  out.resize(width, ' ');
  return out;
}

bool MatchesPart(std::string_view templ, std::string part) {
  // SplitDosName has limited the length, so this only pads. As "?" also accepts a blank, "A?"
  // matches "A" and "AB" but not "ABC".
  part.resize(templ.size(), ' ');
  for (std::size_t i = 0; i < templ.size(); ++i)
    if (templ[i] != '?' && templ[i] != part[i]) return false;
  return true;
}

}  // namespace

bool MatchesFilePattern(std::string_view pattern, std::string_view name) {
  DosName file;
  if (!SplitDosName(name, file)) return false;
  const auto dot = pattern.find('.');
  const std::string_view namePattern = pattern.substr(0, dot);
  // Without a point the extension must be empty: "*" matches "LIST" but not "LIST.TXT".
  const std::string_view extPattern = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
  return MatchesPart(ExpandPatternPart(namePattern, NameLength), file.name) &&
         MatchesPart(ExpandPatternPart(extPattern, ExtensionLength), file.extension);
}

std::vector<std::string> SortedFoundFiles(std::vector<std::string> names) {
  // Sorting before the cut keeps the first names in order, not the first ones found.
  std::sort(names.begin(), names.end());
  if (names.size() > MaxFoundFiles) names.resize(MaxFoundFiles);
  return names;
}

}  // namespace grocer
