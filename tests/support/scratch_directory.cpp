#include "scratch_directory.h"

#include <random>
#include <string>

namespace grocer::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path()) {
  // Random names, tried until one is free: tests of many processes run side by side.
  std::random_device random;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("grocer-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    if (fs::create_directory(path_)) break;
  }
  fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

}  // namespace grocer::testing
