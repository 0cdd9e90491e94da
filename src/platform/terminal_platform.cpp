// What the real platform is the same on both sides.
#include <cstddef>
#include <memory>

#include "terminal.h"

namespace grocer {

namespace {
constexpr std::size_t FreeMemory = std::size_t{640} * 1024;
}

std::unique_ptr<TerminalPlatform> TerminalPlatform::Start() {
  return std::make_unique<TerminalPlatform>(Token{});
}

void TerminalPlatform::WaitForOtherCopy(int milliseconds) {
  Delay(milliseconds);
}

std::size_t TerminalPlatform::MaxAvail() {
  return FreeMemory;
}

}  // namespace grocer
