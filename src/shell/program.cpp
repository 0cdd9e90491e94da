/*
 * Brings the program from a fresh state to the main menu and turns the two expected exceptions
 * into exit codes.
 */
#include "program.h"

#include "crt.h"
#include "errors.h"
#include "fields.h"
#include "file_notices.h"
#include "grocery_date.h"
#include "main_menu.h"
#include "popup_windows.h"
#include "tables.h"

namespace grocer {

namespace {

void SetUpConsole() {
  Window(Rect{.left = 1, .top = 1, .right = ConsoleCols, .bottom = ConsoleRows});
  TextColor(LightGrey);
  TextBackground(Black);
}

}  // namespace

void ResetProgramState() {
  InitWindows();
  InitFields();
  ResetTables();
  ForgetFileNotices();
}

int RunProgram() {
  SetUpConsole();
  ResetProgramState();
  CurrentPlatform().OpenPrinter();
  TextColor(White);
  // Must come before SelectGroceryDate, which names today's list file after this date.
  Program.TodayDate = GetTodayDate();
  SelectGroceryDate();
  RunMainMenu();
  return 0;
}

// Other exception types pass through uncaught, without restoreTerminal being called here. A
// ProgramExit writes no message.
int RunProgramGuarded(std::ostream& err, const std::function<void()>& restoreTerminal) {
  try {
    return RunProgram();
  } catch (const RuntimeError& error) {
    restoreTerminal();
    err << error.Message() << std::endl;
    return error.Code();
  } catch (const ProgramExit& exit) {
    restoreTerminal();
    return exit.exitCode;
  }
}

}  // namespace grocer
