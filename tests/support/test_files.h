// Files in and out for tests, byte for byte, in the current directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace grocer::testing {

void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);
bool FileExists(const std::string& name);
// Sets the file's modification time a day back and returns it, so that a test can tell
// a file left alone from one rewritten with the same bytes.
std::filesystem::file_time_type MakeFileOld(const std::string& name);
// The names in the folder, by default the current directory, sorted.
std::vector<std::string> DirectoryNames(const std::string& folder = ".");

}  // namespace grocer::testing
