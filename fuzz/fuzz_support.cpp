/*
 * Sets up the state a fuzz run starts from and turns a failed check or file error into an abort,
 * which the fuzzer reports. FreshPlatform enters the scratch directory, so it must run before
 * WriteInput, whose relative names are created there.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "program.h"

namespace grocer::fuzzing {

namespace {

void EnterScratchDirectory() {
  static bool done = false;
  if (done) return;
  char pattern[] = "/tmp/grocer-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) std::abort();
  done = true;
}

}  // namespace

HeadlessPlatform& FreshPlatform() {
  EnterScratchDirectory();
  static std::unique_ptr<HeadlessPlatform> platform;
  // Replacing the pointer destroys the previous platform, so references from earlier calls become
  // invalid.
  platform = std::make_unique<HeadlessPlatform>(std::string(64, '\r'));
  InstallPlatform(*platform);
  ResetProgramState();
  return *platform;
}

void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace grocer::fuzzing
