/*
 * Runs the program once between installing and uninstalling the platform, dropping what it writes
 * to err.
 */
#include "bench_support.h"

#include <sstream>
#include <string>

#include "program.h"

namespace grocer::bench {

int RunWholeProgram(HeadlessPlatform& platform) {
  InstallPlatform(platform);
  std::ostringstream err;
  int code = -1;
  try {
    code = RunProgramGuarded(err, [] {});
  } catch (const KeyScriptExhausted&) {
  }
  // Also reached when the keys run out, because the empty catch ends that exception here.
  UninstallPlatform();
  return code;
}

}  // namespace grocer::bench
