// grocer: plans grocery shopping from a price database in the current directory.
#include <iostream>
#include <stdexcept>

#include "program.h"
#include "terminal.h"

#ifdef GROCER_FAILPOINTS
#include <csignal>
#include <cstdlib>
#include <string>

#include "textfile.h"

namespace {

// Test builds only: GROCER_KILL_AT=<step> kills the process just before that step of
// a save (create, write, flush, close, rename), as a power cut would.
void InstallKillFailpoint() {
  const char* step = std::getenv("GROCER_KILL_AT");
  if (step == nullptr) return;
  static const std::string wanted = step;
  grocer::SetSaveFaultHook([](grocer::SaveStep at, const std::string&) {
    static constexpr const char* names[] = {"create", "write", "flush", "close", "rename"};
    if (wanted == names[static_cast<int>(at)]) std::raise(SIGKILL);
    return 0;
  });
}

}  // namespace
#endif

int main() {
#ifdef GROCER_FAILPOINTS
  InstallKillFailpoint();
#endif
  std::unique_ptr<grocer::TerminalPlatform> platform;
  try {
    platform = grocer::TerminalPlatform::Start();
  } catch (const std::runtime_error& error) {
    std::cerr << "grocer: " << error.what() << std::endl;
    return 1;
  }
  grocer::InstallPlatform(*platform);
  const int exitCode = grocer::RunProgramGuarded(std::cerr, grocer::RestoreTerminal);
  platform->Finish();
  return exitCode;
}
