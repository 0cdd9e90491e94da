// The POSIX terminal's input pump: bytes read as they come, during delays too, decoded
// into the PC key model with the escape delay kept, and the break key and the suspend key
// taken out. A signal's handler wakes the wait through the wake pipe.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "file_descriptor.h"
#include "key_decoder.h"

namespace grocer {

class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Woke { Input, Signal, Timeout };
  // Gives the terminal back and stops the program; returns how long it was stopped.
  using Suspend = std::function<Clock::duration()>;

  // The decoder for the locale, the escape delay from $ESCDELAY.
  void Start(bool utf8);
  // The keys of the terminal's own description (F1, Home... as terminfo has them).
  void AddTerminfoKeys();
  // The pipe that wakes the wait; gives its write end, for the signal handlers.
  int OpenWakePipe();
  std::chrono::milliseconds EscapeDelay() const { return escapeDelay_; }

  // Waits up to timeoutMs (-1: no limit) for input or a signal and decodes what came.
  // Returns how long a suspension typed meanwhile lasted.
  Clock::duration Pump(int timeoutMs, const Suspend& suspend);
  // What the decoder holds back is decided now (keys typed before a pause).
  void DecidePending();
  // Takes the break key and the suspend key out of decoded keys: the break key ends the
  // program; returns whether the suspend key was among them.
  static bool TakeControlKeys(std::string& decoded);
  Woke Wait(int timeoutMs) const;
  // The bytes typed; the terminal going away ends the program as a hangup would.
  static std::string ReadInput();

  // Decoded keys not yet handed out.
  std::string& Keys() { return keys_; }

 private:
  std::string keys_;
  FileDescriptor wakeRead_;
  FileDescriptor wakeWrite_;
  KeyDecoder decoder_;
  std::chrono::milliseconds escapeDelay_{EscapeDelayFromEnvironment(nullptr)};
  Clock::time_point escapeDeadline_;  // when what the decoder holds back is decided
};

}  // namespace grocer
