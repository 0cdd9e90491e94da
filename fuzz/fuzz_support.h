// What every fuzz target needs: a scratch directory as the current directory and a
// headless platform with keys to spare, set up once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "headless.h"

namespace grocer::fuzzing {

// The installed headless platform, with a fresh screen and plenty of Enter keys.
HeadlessPlatform& FreshPlatform();
// Writes the input as a file in the scratch directory.
void WriteInput(const char* name, const std::uint8_t* data, std::size_t size);
// Aborts (a finding) when the condition does not hold.
void Require(bool condition, const char* what);

}  // namespace grocer::fuzzing
