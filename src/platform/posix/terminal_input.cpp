/*
 * Turns raw terminal bytes into decoded keys around one poll on two descriptors, standard input
 * and the wake pipe. Pump drives the path: Wait sleeps, ReadInput fetches bytes, the decoder makes
 * keys of them, and TakeControlKeys filters these before they join keys_. Start replaces the
 * decoder, so AddTerminfoKeys must come after it or its sequences are lost.
 */
#include "terminal_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "errors.h"
#include "keys.h"
#include "portability.h"
#include "terminfo.h"

namespace grocer {

namespace {

struct KeyCapability {
  const char* name;
  std::uint8_t scanCode;
};

constexpr std::array<KeyCapability, 20> KeyCapabilities = {{
    {"kf1", ScanF1},   {"kf2", ScanF2},     {"kf3", ScanF3},     {"kf4", ScanF4},
    {"kf5", ScanF5},   {"kf6", ScanF6},     {"kf7", ScanF7},     {"kf8", ScanF8},
    {"kf9", ScanF9},   {"kf10", ScanF10},   {"khome", ScanHome}, {"kend", ScanEnd},
    {"kpp", ScanPgUp}, {"knp", ScanPgDn},   {"kich1", ScanIns},  {"kdch1", ScanDel},
    {"kcuu1", ScanUp}, {"kcud1", ScanDown}, {"kcub1", ScanLeft}, {"kcuf1", ScanRight},
}};

}  // namespace

void TerminalInput::Start(bool utf8) {
  decoder_ = KeyDecoder(utf8);
  escapeDelay_ = std::chrono::milliseconds(EscapeDelayFromEnvironment(std::getenv("ESCDELAY")));
}

void TerminalInput::AddTerminfoKeys() {
  for (const auto& key : KeyCapabilities)
    if (const auto bytes = Capability(key.name)) decoder_.AddSequence(*bytes, key.scanCode);
}

int TerminalInput::OpenWakePipe() {
  int fds[2];
  if (OpenNonBlockingPipe(fds) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  // Both ends stay owned here; the caller only borrows the number of the write end.
  wakeRead_ = FileDescriptor(fds[0]);
  wakeWrite_ = FileDescriptor(fds[1]);
  return wakeWrite_.Get();
}

// Bytes are read as they come, during delays too: only then does an Esc typed ahead keep
// its timing and stay apart from the key after it.
TerminalInput::Clock::duration TerminalInput::Pump(int timeoutMs, const Suspend& suspend) {
  int waitMs = timeoutMs;
  if (decoder_.Pending()) {
    // Rounded up, as 0.4 ms cut to 0 would make poll return before the deadline. With 30 ms left,
    // a timeoutMs of -1 becomes 30, while one of 10 stays 10.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(escapeDeadline_ - Clock::now());
    const int leftMs = std::max(0, static_cast<int>(left.count()));
    if (waitMs < 0 || leftMs < waitMs) waitMs = leftMs;
  }
  Clock::duration paused{};
  if (Wait(waitMs) == Woke::Input) {
    std::string fresh;
    decoder_.Feed(ReadInput(), fresh);
    const bool suspended = TakeControlKeys(fresh);
    keys_ += fresh;
    // Set before the suspension, so after a long stop the deadline has passed and a held-back Esc
    // is decided just below.
    escapeDeadline_ = Clock::now() + escapeDelay_;
    if (suspended) paused = suspend();
  }
  if (decoder_.Pending() && Clock::now() >= escapeDeadline_) {
    std::string decided;
    decoder_.Timeout(decided);
    if (TakeControlKeys(decided)) paused += suspend();
    keys_ += decided;
  }
  return paused;
}

void TerminalInput::DecidePending() {
  if (decoder_.Pending()) decoder_.Timeout(keys_);
}

// Decoded keys are whole, so every 0 among them starts an extended key.
bool TerminalInput::TakeControlKeys(std::string& decoded) {
  bool suspend = false;
  std::string kept;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const auto key = static_cast<std::uint8_t>(decoded[i]);
    if (key == NulByte && i + 1 < decoded.size()) {
      // The pair is copied whole, so a second byte that equals BreakKey or SuspendKey is not taken
      // for that key.
      kept += decoded.substr(i++, 2);
    } else if (key == BreakKey) {
      throw ProgramExit{130};
    } else if (key == SuspendKey) {
      suspend = true;
    } else {
      kept.push_back(decoded[i]);
    }
  }
  decoded = std::move(kept);
  return suspend;
}

TerminalInput::Woke TerminalInput::Wait(int timeoutMs) const {
  std::array<pollfd, 2> fds = {{{wakeRead_.Get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
  const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
  // An interrupted poll is no failure: ready stays -1 and the result is Woke::Signal.
  if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  if (fds[0].revents & POLLIN) {
    char drain[64];
    // Emptied completely, since a leftover byte would end the next wait at once; the pipe is
    // non-blocking, so the last read fails instead of hanging.
    while (::read(wakeRead_.Get(), drain, sizeof drain) > 0) {
    }
  }
  // Input wins when a signal came too. A hangup or error counts as input, so that ReadInput meets
  // it and ends the program.
  if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return Woke::Input;
  return ready == 0 ? Woke::Timeout : Woke::Signal;
}

std::string TerminalInput::ReadInput() {
  char buffer[256];
  const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  if (got <= 0) throw ProgramExit{128 + SIGHUP};
  return std::string(buffer, static_cast<std::size_t>(got));
}

}  // namespace grocer
