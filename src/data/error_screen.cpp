/*
 * Draws the failure messages and holds the screen until a key is read. The file-related screens
 * only word the message and pass it to ShowErrorScreen, which writes at fixed positions and sets
 * the colour back to white after each blinking word.
 */
#include "error_screen.h"

#include <string>

#include "crt.h"
#include "tables.h"

namespace grocer {

namespace {

void WriteHintLine(int row, std::string_view hint) {
  GotoXY(20, row);
  ClrEol();
  WriteLn(hint);
}
}  // namespace

void ShowErrorScreen(std::string_view message, std::string_view hint, std::string_view secondHint) {
  GotoXY(20, 10);
  ClrEol();
  Write("<<");
  TextColor(BlinkingLightCyan);
  Write("ERROR");
  TextColor(White);
  Write(">> ");
  WriteLn(message);
  WriteHintLine(12, hint);
  // Skipping the call also skips its ClrEol, so older text on that row stays.
  if (!secondHint.empty()) WriteHintLine(14, secondHint);
  GotoXY(25, 24);
  ClrEol();
  WriteHitEnterToContinue();
  WriteLn();
  ReadKeyNoEcho();
}

void WriteHitEnterToContinue() {
  Write("Hit ");
  TextColor(BlinkingLightCyan);
  Write("ENTER");
  TextColor(White);
  Write(" to continue...");
}

}  // namespace grocer

namespace grocer {

void ShowFileTooLongScreen(std::string_view fileName) {
  ShowErrorScreen("File " + std::string(fileName) + " has more than 180 lines",
                  "Only its first 180 lines are used, and it will not be rewritten");
}

void ShowNotRewrittenScreen(std::string_view fileName, std::string_view reason) {
  ShowErrorScreen("File " + std::string(fileName) + " was not changed", reason);
}

bool MayRewriteLoadedFile(std::string_view fileName, std::string_view reason) {
  if (!LoadTruncated) return true;
  // ShowErrorScreen clears only the ends of the rows it writes, so the rest of the old screen has
  // to go first.
  ClrScr();
  ShowNotRewrittenScreen(fileName, reason);
  return false;
}

}  // namespace grocer
