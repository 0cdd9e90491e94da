#include "error_screen.h"

#include <string>

#include "crt.h"

namespace grocer {

namespace {

void WriteHintLine(int row, std::string_view hint) {
  GotoXY(20, row);
  ClrEol();
  WriteLn(hint);
}

std::string FileText(std::string_view fileName, std::string_view rest) {
  return "File " + std::string(fileName) + std::string(rest);
}

// A file with more lines than the tables hold: only the first 180 were loaded.
void ShowFileTooLongScreen(std::string_view fileName) {
  ShowErrorScreen({FileText(fileName, " has more than 180 lines"),
                   "Only its first 180 lines are used, and it will not be rewritten"});
}

}  // namespace

void ShowErrorScreen(const ErrorScreenText& text) {
  GotoXY(20, 10);
  ClrEol();
  Write("<<");
  TextColor(BlinkingLightCyan);
  Write("ERROR");
  TextColor(White);
  Write(">> ");
  WriteLn(text.Message);
  WriteHintLine(12, text.Hint);
  if (!text.SecondHint.empty()) WriteHintLine(14, text.SecondHint);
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

void ReportDataFileLoad(LoadOutcome outcome, std::string_view fileName) {
  if (outcome == LoadOutcome::NotFound) {
    ShowErrorScreen({FileText(fileName, " was not found in sub-directory"),
                     "Please put " + std::string(fileName) + " in current sub-directory"});
  } else if (outcome == LoadOutcome::LoadedInPart) {
    ShowFileTooLongScreen(fileName);
  }
}

void ReportListFileLoad(LoadOutcome outcome, std::string_view listFileName) {
  if (outcome == LoadOutcome::NotFound) {
    ShowErrorScreen({FileText(listFileName, " Does Not Exist"),
                     "Use Option 9 to Enter a New Grocery Date",
                     "Or use Option 1 to Create a Grocery List"});
  } else if (outcome == LoadOutcome::LoadedInPart) {
    ShowFileTooLongScreen(listFileName);
  }
}

void ReportSaveOutcome(SaveOutcome outcome, std::string_view fileName) {
  if (outcome == SaveOutcome::Saved) return;
  ClrScr();
  if (outcome == SaveOutcome::ChangedElsewhere) {
    ShowErrorScreen({FileText(fileName, " was changed meanwhile"),
                     "Someone else saved it since you began: yours were not saved",
                     "Choose the option again to work on the file as it is now"});
  } else {
    ShowErrorScreen({FileText(fileName, " is being saved elsewhere"),
                     "Another copy of the program keeps it busy: nothing was saved",
                     "Choose the option again in a moment"});
  }
}

void ShowNotRewrittenScreen(std::string_view fileName, std::string_view reason) {
  ShowErrorScreen({FileText(fileName, " was not changed"), reason});
}

bool MayRewriteLoadedFile(bool loadedInPart, std::string_view fileName, std::string_view reason) {
  if (!loadedInPart) return true;
  ClrScr();
  ShowNotRewrittenScreen(fileName, reason);
  return false;
}

}  // namespace grocer
