#include "platform.h"

#include <cstdio>
#include <cstdlib>

namespace grocer {

namespace {
Platform* installed = nullptr;
}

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

}  // namespace grocer
