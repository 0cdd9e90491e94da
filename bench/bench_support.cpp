#include "bench_support.h"

#include <random>
#include <sstream>
#include <string>

#include "program.h"
#include "tables.h"
#include "windows.h"

namespace grocer::bench {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path()) {
  std::random_device random;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("grocer-bench-" + std::to_string(random()) + std::to_string(random()));
    if (fs::create_directory(path_)) break;
  }
  fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

int RunWholeProgram(HeadlessPlatform& platform) {
  ResetTables();
  Windows = WindowState{};
  WindowTitle.clear();
  InstallPlatform(platform);
  std::ostringstream err;
  int code = -1;
  try {
    code = RunProgramGuarded(err, [] {});
  } catch (const KeyScriptExhausted&) {
  }
  UninstallPlatform();
  return code;
}

}  // namespace grocer::bench
