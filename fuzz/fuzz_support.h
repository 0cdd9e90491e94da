// What every fuzz target needs: a scratch directory as the current directory and a
// headless platform with keys to spare, set up once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_save.h"
#include "headless.h"

namespace grocer::fuzzing {

// The installed headless platform, with a fresh screen and plenty of Enter keys.
HeadlessPlatform& FreshPlatform();
// Writes the input as a file in the scratch directory.
void WriteInput(const char* name, const std::uint8_t* data, std::size_t size);
// Aborts (a finding) when the condition does not hold.
void Require(bool condition, const char* what);
// Checks a save of the input file name by what it promises: a file read whole is
// saved; one read only in part is left byte for byte as the input was, and what would
// have been saved is kept beside it, then moved to name here, so that the caller loads
// back what the save wrote in either case.
void RequireSavedAsPromised(const SaveResult& result, bool loadedInPart, const std::string& name,
                            const std::uint8_t* data, std::size_t size);

}  // namespace grocer::fuzzing
