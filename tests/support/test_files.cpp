/*
 * Moves whole files between disk and strings without changing a byte, and reports on names and
 * times. Relative names resolve against the current directory, so a live ScratchDirectory decides
 * where they land.
 */
#include "test_files.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace grocer::testing {

namespace fs = std::filesystem;

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& name) {
  // A missing file and an empty one both give "" here, so FileExists is what tells them apart.
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& name) {
  return fs::exists(name);
}

fs::file_time_type MakeFileOld(const std::string& name) {
  fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(24));
  return fs::last_write_time(name);  // as the file system keeps it, to the second on some
}

std::vector<std::string> DirectoryNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration comes in no specified order, so callers can compare whole lists only once
  // the names are sorted.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace grocer::testing
