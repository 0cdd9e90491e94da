/*
 * Registers a process-wide handler that restores the terminal, prints any in-flight exception to
 * stderr and aborts.
 */
#include "terminate_handler.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "terminal.h"

namespace grocer {

namespace {

[[noreturn]] void OnTerminate() {
  RestoreTerminal();
  // Null when std::terminate was called without an active exception; then nothing is printed
  // before the abort.
  if (const auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "terminated: %s\n", error.what());
    } catch (...) {
      std::fputs("terminated by an unknown exception\n", stderr);
    }
  }
  std::abort();
}

}  // namespace

void SetTerminateHandler() {
  std::set_terminate(OnTerminate);
}

}  // namespace grocer
