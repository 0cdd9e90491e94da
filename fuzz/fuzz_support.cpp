/*
 * Gives fuzz targets a scratch directory, a new platform and reset program state for each input,
 * and checks that abort the process. FreshPlatform comes first, as it enters the directory where
 * the relative names passed to WriteInput land. After a save, RequireSavedAsPromised leaves the
 * saved data under the original name, ready to be loaded again.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "atomic_writer.h"
#include "program.h"

namespace grocer::fuzzing {

namespace {

void EnterScratchDirectory() {
  static bool done = false;
  if (done) return;
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/grocer-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) std::abort();
  done = true;
}

std::string ReadBytes(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

// The returned reference lasts until the next call, which destroys this platform.
HeadlessPlatform& FreshPlatform() {
  EnterScratchDirectory();
  static std::unique_ptr<HeadlessPlatform> platform;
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

// Aborting, unlike throwing, cannot be swallowed by a target's catch block.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

void RequireSavedAsPromised(const SaveResult& result, bool loadedInPart, const std::string& name,
                            const std::uint8_t* data, std::size_t size) {
  if (!loadedInPart) {
    Require(result.Outcome == SaveOutcome::Saved, "a file read whole is saved");
    return;
  }
  Require(result.Outcome == SaveOutcome::ChangedElsewhere && !result.KeptName.empty(),
          "a file read in part is not saved over: the save is kept beside it");
  const std::string input(reinterpret_cast<const char*>(data), size);
  // This comparison must precede the rename, which replaces the input file with the kept copy.
  Require(ReadBytes(name) == input, "the file read in part stays as it was");
  Require(std::rename(result.KeptName.c_str(), name.c_str()) == 0, "the kept copy is there");
}

}  // namespace grocer::fuzzing
