// grocer: plans grocery shopping from a price database in the current directory.
#include <iostream>

#include "program.h"
#include "terminal.h"

int main() {
  auto platform = grocer::TerminalPlatform::Start();
  grocer::InstallPlatform(*platform);
  const int exitCode = grocer::RunProgramGuarded(std::cerr, grocer::RestoreTerminal);
  grocer::RestoreTerminal();
  return exitCode;
}
