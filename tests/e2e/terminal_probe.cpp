// A small program for the real-terminal tests of the terminal platform: draws a double
// frame and a line of coloured text, then logs every key it reads as hex bytes, one line
// per key ("#3: 00 3B"). q quits, d waits 1.5 s, b beeps, s crashes (writes to a page
// it may not write). Started as "terminal_probe faults", it also has c crash it (a write
// through a null pointer) and t end it by an exception nothing catches. With
// GROCER_PROBE_CRASH_HANDLER set, a SIGSEGV handler of the probe's own is installed
// before the terminal is started: it reports the fault as the kernel gave it and exits 42.
#ifndef _WIN32
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's, not C++'s
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "crt.h"
#include "errors.h"
#include "terminal.h"

namespace {

using grocer::SetTextAttr;
using grocer::Write;
using grocer::WriteLn;

constexpr int FrameWidth = 40;

std::string Repeated(char ch, int count) {
  return std::string(static_cast<std::size_t>(count), ch);
}

void DrawFrame() {
  const char* term = std::getenv("TERM");
  std::string title = " Terminal probe  TERM=" + std::string(term != nullptr ? term : "?");
  title.resize(FrameWidth - 2, ' ');
  SetTextAttr(0x07);
  grocer::GotoXY(grocer::Position{.col = 1, .row = 1});
  Write("\xc9" + Repeated('\xcd', FrameWidth - 2) + "\xbb");
  grocer::GotoXY(grocer::Position{.col = 1, .row = 2});
  Write("\xba" + title + "\xba");
  grocer::GotoXY(grocer::Position{.col = 1, .row = 3});
  Write("\xc8" + Repeated('\xcd', FrameWidth - 2) + "\xbc");
}

void DrawColours() {
  struct Sample {
    std::uint8_t attr;
    const char* text;
  };
  constexpr Sample Samples[] = {
      {0x1e, "Yellow on blue"}, {0x4f, "White on red"},  {0x02, "Green"},
      {0x0b, "Light cyan"},     {0x70, "Black on grey"}, {0x8c, "Blinking light red"},
  };
  grocer::GotoXY(grocer::Position{.col = 1, .row = 4});
  for (const auto& sample : Samples) {
    SetTextAttr(sample.attr);
    Write(sample.text);
    SetTextAttr(0x07);
    Write(" ");
  }
  grocer::GotoXY(grocer::Position{.col = 1, .row = 5});
  Write("q quits, d waits, b beeps, s crashes");
}

#ifndef _WIN32
// What a crash reporter does: says which fault it saw, then ends the process.
void ReportCrash(int signal, siginfo_t* info, void* /*context*/) {
  char line[80];
  const int length = std::snprintf(line, sizeof line, "probe's own handler: signal %d, code %d\n",
                                   signal, info->si_code);
  if (length > 0) {
    [[maybe_unused]] const ssize_t ignored =
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
  }
  ::_exit(42);
}

void InstallCrashReporter() {
  struct sigaction action {};
  action.sa_sigaction = ReportCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  ::sigaction(SIGSEGV, &action, nullptr);
}

// A real fault that no sanitizer check catches first: the kernel's SIGSEGV.
void Crash() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  *static_cast<volatile int*>(page) = 1;
}
#endif

[[noreturn]] void CrashThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;  // NOLINT(clang-analyzer-core.NullDereference): the crash is the point
  std::abort();
}

#ifdef _WIN32
void Crash() {
  CrashThroughNull();
}
#endif

std::string Hex(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

int Run(bool faults) {
  grocer::ClrScr();
  DrawFrame();
  DrawColours();
  grocer::Window(grocer::Rect{.left = 1, .top = 7, .right = 80, .bottom = 25});
  SetTextAttr(0x07);
  for (int count = 1;; ++count) {
    const std::uint8_t key = grocer::ReadKey();
    std::string bytes = Hex(key);
    if (key == 0) bytes += " " + Hex(grocer::ReadKey());
    WriteLn("#" + std::to_string(count) + ": " + bytes);
    if (key == 'q') return 0;
    if (key == 's') Crash();
    if (faults && key == 'c') CrashThroughNull();
    if (faults && key == 't') throw std::logic_error("the probe's own fault");
    if (key == 'd') {
      Write("delay...");
      grocer::Delay(1500);
      WriteLn(" done");
    } else if (key == 'b') {
      grocer::Sound(880);
      grocer::Delay(200);
      grocer::NoSound();
      WriteLn("beeped");
    }
  }
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): the faults mode lets one escape on purpose
int main(int argc, char** argv) {
  const bool faults = argc > 1 && std::string(argv[1]) == "faults";
#ifndef _WIN32
  if (std::getenv("GROCER_PROBE_CRASH_HANDLER") != nullptr) InstallCrashReporter();
#endif
  try {
    const auto platform = grocer::TerminalPlatform::Start();
    grocer::InstallPlatform(*platform);
    const int exitCode = Run(faults);
    grocer::RestoreTerminal();
    return exitCode;
  } catch (const grocer::ProgramExit& exit) {
    grocer::RestoreTerminal();
    return exit.exitCode;
  }
}
