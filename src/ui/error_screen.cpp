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

// A hint row holds 61 characters from column 20: a longer path keeps its end.
std::string PathHint(std::string_view lead, std::string_view path) {
  constexpr std::size_t HintWidth = 61;
  const std::size_t room = HintWidth - lead.size();
  if (path.size() <= room) return std::string(lead) + std::string(path);
  return std::string(lead) + "..." + std::string(path.substr(path.size() - (room - 3)));
}

void ShowJournalNotice(const JournalNotice& notice) {
  const std::string file(notice.fileName);
  ClrScr();
  switch (notice.kind) {
    case JournalNotice::Kind::SetAside:
      ShowErrorScreen({"A journal of " + file + " was set aside",
                       "It is no unfinished save of the file, which was used as it is",
                       PathHint("Its name is now ", notice.journalPath)});
      break;
    case JournalNotice::Kind::LeftInPlace:
      ShowErrorScreen({"A journal of " + file + " was left alone",
                       "You may not use it or move it: the file was used as it is",
                       PathHint("Its name is ", notice.journalPath)});
      break;
    case JournalNotice::Kind::NotRemoved:
      ShowErrorScreen({"The journal of " + file + " could not be removed",
                       "The file was completed from it: remove it yourself",
                       PathHint("Its name is ", notice.journalPath)});
      break;
  }
  ClrScr();
}

}  // namespace

void ReportJournalNotices() {
  for (const JournalNotice& notice : TakeJournalNotices())
    ShowJournalNotice(notice);
}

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
  ReportJournalNotices();
  if (outcome == LoadOutcome::NotFound) {
    ShowErrorScreen({FileText(fileName, " was not found in sub-directory"),
                     "Please put " + std::string(fileName) + " in current sub-directory"});
  } else if (outcome == LoadOutcome::LoadedInPart) {
    ShowFileTooLongScreen(fileName);
  }
}

void ReportListFileLoad(LoadOutcome outcome, std::string_view listFileName) {
  ReportJournalNotices();
  if (outcome == LoadOutcome::NotFound) {
    ShowErrorScreen({FileText(listFileName, " Does Not Exist"),
                     "Use Option 9 to Enter a New Grocery Date",
                     "Or use Option 1 to Create a Grocery List"});
  } else if (outcome == LoadOutcome::LoadedInPart) {
    ShowFileTooLongScreen(listFileName);
  }
}

void ReportSaveOutcome(SaveOutcome outcome, std::string_view fileName) {
  ReportJournalNotices();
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
