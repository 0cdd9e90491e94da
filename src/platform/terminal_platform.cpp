// The real platform's rules over its side's calls, the same on both sides.
#include <chrono>
#include <cstddef>
#include <memory>

#include "terminal.h"
#include "terminal_side.h"

namespace grocer {

namespace {
// 655360 bytes, a fixed figure that MaxAvail reports whatever the machine has.
constexpr std::size_t FreeMemory = std::size_t{640} * 1024;
}

std::unique_ptr<TerminalPlatform> TerminalPlatform::Start() {
  return std::make_unique<TerminalPlatform>(Token{});
}

TerminalPlatform::TerminalPlatform(Token /*unused*/) : side_(StartTerminalSide()) {}

TerminalPlatform::~TerminalPlatform() = default;

void TerminalPlatform::Finish() {
  side_->Finish(Screen());
}

Date TerminalPlatform::Today() {
  return side_->Today();
}

std::size_t TerminalPlatform::MaxAvail() {
  return FreeMemory;
}

void TerminalPlatform::OpenPrinter() {
  side_->OpenPrinter();
}

void TerminalPlatform::PrinterWrite(std::string_view text) {
  side_->PrinterWrite(text);
}

void TerminalPlatform::Draw() {
  side_->Prepare(Screen());
}

bool TerminalPlatform::KeyReady() {
  return !side_->Keys().empty();
}

void TerminalPlatform::WaitForKeys() {
  side_->WaitForInput(std::nullopt);
}

std::uint8_t TerminalPlatform::TakeKey() {
  std::string& keys = side_->Keys();
  // front() needs a non-empty string, so KeyReady must hold before this call; the cast keeps bytes
  // above 127 positive.
  const auto key = static_cast<std::uint8_t>(keys.front());
  keys.erase(0, 1);
  return key;
}

void TerminalPlatform::Pause(int milliseconds) {
  auto deadline = TerminalClock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Rounded up, so 0.4 ms left still waits 1 ms instead of ending the pause early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TerminalClock::now());
    if (left.count() <= 0) return;
    // Time spent stopped moves the deadline: a 100 ms pause interrupted by a 2 s suspension still
    // lasts its full 100 ms.
    deadline += side_->WaitForInput(static_cast<int>(left.count()));
    deadline += side_->Prepare(Screen());
  }
}

void TerminalPlatform::WaitForOtherCopy(int milliseconds) {
  side_->HoldStops(true);
  try {
    DrawingPlatform::WaitForOtherCopy(milliseconds);
  } catch (...) {
    // The wait can end by an exception, such as ProgramExit on the break key; the hold is released
    // on that way out too.
    side_->HoldStops(false);
    throw;
  }
  side_->HoldStops(false);
}

void TerminalPlatform::Tone(int hertz, bool starts) {
  side_->Tone(hertz, starts);
}

void TerminalPlatform::SendToPrinter() {
  // Lends the side this platform's own Delay, so waiting during the flush follows the rules of any
  // other delay.
  side_->PrinterFlush([this](int milliseconds) { Delay(milliseconds); });
}

}  // namespace grocer
