// A scratch directory that is the current directory while the object lives, removed with
// everything in it afterwards; for tests and benchmarks.
#pragma once

#include <filesystem>

namespace grocer::testing {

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

}  // namespace grocer::testing
