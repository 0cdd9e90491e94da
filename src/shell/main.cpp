// grocer: plans grocery shopping from a price database in the current directory.
#include <iostream>
#include <stdexcept>

#include "program.h"
#include "terminal.h"

int main() {
  std::unique_ptr<grocer::TerminalPlatform> platform;
  try {
    platform = grocer::TerminalPlatform::Start();
  } catch (const std::runtime_error& error) {
    std::cerr << "grocer: " << error.what() << std::endl;
    return 1;
  }
  grocer::InstallPlatform(*platform);
  const int exitCode = grocer::RunProgramGuarded(std::cerr, grocer::RestoreTerminal);
  grocer::RestoreTerminal();
  return exitCode;
}
