// grocer: plans grocery shopping from a price database in the current directory.
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "program.h"
#include "terminal.h"

#ifdef GROCER_FAILPOINTS
#include <csignal>
#include <cstdlib>
#include <string>

#include "text_reader.h"

namespace {

// Test builds only: GROCER_KILL_AT=<step> kills the process just before that step of
// a save (create, write, flush, close, backup, rename; of a rewrite in place also
// make-room, rewrite, remove-journal), as a power cut would.
void InstallKillFailpoint() {
  const char* step = std::getenv("GROCER_KILL_AT");
  if (step == nullptr) return;
  static const std::string wanted = step;
  grocer::SetSaveFaultHook([](grocer::SaveStep at, const std::string&) {
    static constexpr const char* names[] = {"create",  "write",          "flush",
                                            "close",   "rename",         "make-room",
                                            "rewrite", "remove-journal", "backup"};
    if (wanted == names[static_cast<int>(at)]) std::raise(SIGKILL);
    return 0;
  });
}

}  // namespace
#endif

namespace {

constexpr std::string_view Usage = "usage: grocer [--help | --version]";

constexpr std::string_view About =
    "Plans grocery shopping on an 80x25 text screen: a price database, GROCERS.DTA,\n"
    "and one list per shopping date, such as 10-14-87.DAT, in the current directory.\n";

constexpr std::string_view Options =
    "Without arguments it runs in the terminal.\n"
    "\n"
    "Each save keeps the file it replaces as GROCERS.BAK (a list as 10-14-87.BAK).\n"
    "To undo the last save, copy it back: cp GROCERS.BAK GROCERS.DTA (Windows: copy).\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "See grocer(1) for the keys, the files and printing.\n";

bool IsOption(std::string_view argument) {
  return argument == "--help" || argument == "--version";
}

// Answered before the terminal is started or any file touched: the exit code when the
// arguments end the program here.
std::optional<int> AnswerArguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc > 2 || !IsOption(first)) {
    const std::string_view unexpected = IsOption(first) ? argv[2] : first;
    std::cerr << "grocer: unexpected argument '" << unexpected << "'; " << Usage << std::endl;
    return 2;
  }
  if (first == "--help") std::cout << Usage << "\n" << About << grocer::PrinterPlace() << Options;
  if (first == "--version") std::cout << "grocer " << GROCER_VERSION << "\n";
  std::cout.flush();
  return std::cout ? 0 : 1;  // a help nobody could read is no success
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto exitCode = AnswerArguments(argc, argv)) return *exitCode;
#ifdef GROCER_FAILPOINTS
  InstallKillFailpoint();
#endif
  std::unique_ptr<grocer::TerminalPlatform> platform;
  try {
    platform = grocer::TerminalPlatform::Start();
  } catch (const std::runtime_error& error) {
    std::cerr << "grocer: " << error.what() << std::endl;
    return 1;
  }
  grocer::InstallPlatform(*platform);
  const int exitCode = grocer::RunProgramGuarded(std::cerr, grocer::RestoreTerminal);
  platform->Finish();
  return exitCode;
}
