#include "platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace grocer {

namespace {
// The program reaches the machine without arguments, through the one installed platform.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
Platform* installed = nullptr;
}  // namespace

Platform& CurrentPlatform() {
  if (installed == nullptr) {
    std::fputs("internal error: no platform installed\n", stderr);
    std::abort();
  }
  return *installed;
}

void InstallPlatform(Platform& platform) {
  installed = &platform;
}
void UninstallPlatform() {
  installed = nullptr;
}

// sleep_for sleeps again for what is left when a signal cuts it short.
void Platform::WaitForOtherCopy(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PauseForOtherCopy(int milliseconds) {
  if (installed != nullptr) {
    installed->WaitForOtherCopy(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace grocer
