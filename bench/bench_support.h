// What the benchmark tools share: a scratch directory to run in, and whole-program runs
// on a headless platform from a fresh program state.
#pragma once

#include <filesystem>

#include "headless.h"

namespace grocer::bench {

// A fresh directory under the system's temporary directory that is the current directory
// while the object lives; removed with everything in it afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Runs the whole program on the platform, from the program state of a fresh process, in
// the current directory; returns its exit code. A script that runs out of keys ends the
// run as the end of input would: the run counts as complete and gives -1.
int RunWholeProgram(HeadlessPlatform& platform);

}  // namespace grocer::bench
