// The one pattern in which expected failures are shown: "<<", a blinking "ERROR" and
// the message at row 10, hints on rows 12 and 14, "Hit ENTER to continue..." on row 24,
// then a wait for any key. The screens of the loads and saves that did not go through
// are built on it; the text window must be the whole screen.
#pragma once

#include <string_view>

#include "textfile.h"

namespace grocer {

// The texts of one error screen: the message, written after ">> ", a hint for row 12
// and, unless empty, a second one for row 14.
struct ErrorScreenText {
  std::string_view Message;
  std::string_view Hint;
  std::string_view SecondHint = {};
};
void ShowErrorScreen(const ErrorScreenText& text);
// "Hit ", a blinking "ENTER" and " to continue..." at the cursor; "Hit " in the current
// colour, the rest in white.
void WriteHitEnterToContinue();

// What reads and saves did with journals they could not use or remove, each on the
// cleared screen: what it was and where it is now. Nothing when there was none. The
// load and save reports below begin with it.
void ReportJournalNotices();
// What a load of the price database came to, on the screen: the not-found screen, or the
// warning that only the first MaxItems lines were loaded. Nothing for a whole load.
void ReportDataFileLoad(LoadOutcome outcome, std::string_view fileName);
// The same for a grocery list; the not-found screen names the current list.
void ReportListFileLoad(LoadOutcome outcome, std::string_view listFileName);
// What a save that did not go through came to, on the cleared screen: another copy of
// the program saved the file after this one read it, or held its folder too long. The
// other copy's work stays in the file. Nothing for a save that went through.
void ReportSaveOutcome(SaveOutcome outcome, std::string_view fileName);
// A function refuses to rewrite a file, for the reason given.
void ShowNotRewrittenScreen(std::string_view fileName, std::string_view reason);
// True when the file may be rewritten: its last load read it whole. Otherwise the
// refusal is shown on the cleared screen and a key is awaited.
bool MayRewriteLoadedFile(
    bool loadedInPart, std::string_view fileName,
    std::string_view reason = "It has more than 180 lines, more than can be kept");

}  // namespace grocer
