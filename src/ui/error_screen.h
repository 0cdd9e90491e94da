// The one pattern in which expected failures are shown: "<<", a blinking "ERROR" and
// the message at row 10, hints on rows 12 and 14, "Hit ENTER to continue..." on row 24,
// then a wait for any key. The screens of the loads and saves that did not go through
// are built on it; the text window must be the whole screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "atomic_writer.h"
#include "file_notices.h"
#include "file_save.h"
#include "text_reader.h"

namespace grocer {

// The texts of one error screen: the message, written after ">> ", a hint for row 12
// and, unless empty, a second one for row 14. Every text of the program fits its row:
// the message ends by column 80 from column 30, a hint from column 20.
struct ErrorScreenText {
  std::string Message;
  std::string Hint;
  std::string SecondHint = {};
};
inline constexpr std::size_t MaxErrorMessageLength = 51;
inline constexpr std::size_t MaxErrorHintLength = 61;

// The screen, then a wait for any key.
void ShowErrorScreen(const ErrorScreenText& text);
// The screen alone, for a caller that reads the key itself.
void DrawErrorScreen(const ErrorScreenText& text);
// "Hit ", a blinking "ENTER" and " to continue..." at the cursor; "Hit " in the current
// colour, the rest in white.
void WriteHitEnterToContinue();

// Why a function will not rewrite a file it loaded.
enum class RewriteRefusal {
  FileTooLong,      // the file itself was loaded only in part
  DatabaseTooLong,  // a list rebuilt from a database loaded only in part
};

// The texts of the program's error screens, for the files they name.
ErrorScreenText DataFileNotFoundText(std::string_view fileName);
ErrorScreenText ListFileNotFoundText(std::string_view listFileName);
ErrorScreenText FileTooLongText(std::string_view fileName);
ErrorScreenText NotRewrittenText(std::string_view fileName, RewriteRefusal reason);
// keptName: where the user's version went instead, beside the file or, keptInHome, the
// whole path in the user's home; empty when it could not be kept.
ErrorScreenText ChangedMeanwhileText(std::string_view fileName, std::string_view keptName,
                                     bool keptInHome = false);
// holder: who holds the lock where the system tells it; without it, the words cover
// another copy of the program and any other process alike.
ErrorScreenText BeingSavedElsewhereText(std::string_view fileName, std::string_view keptName = {},
                                        bool keptInHome = false, std::string_view holder = {});
// The writer refused the file (it is no plain file now: a folder, a pipe, another user's
// link): nothing was written, the user's version is at keptName.
ErrorScreenText NotSavedText(std::string_view fileName, std::string_view keptName, bool keptInHome);
// The database holds as many items as the table: a file loaded whole can lose some with
// option 6, one loaded only in part cannot be rewritten by the program at all.
ErrorScreenText TableFullText(std::string_view fileName, bool loadedInPart);
// What a read or a save did with a journal it could not use or remove, and where it is.
ErrorScreenText JournalNoticeText(const JournalNotice& notice);
// Why a save kept no backup of the file it replaced, and the backup's name.
ErrorScreenText BackupNoticeText(const BackupNotice& notice);

// What reads and saves did with journals they could not use or remove, each on the
// cleared screen: what it was and where it is now. Nothing when there was none. The
// load and save reports below begin with it.
void ReportJournalNotices();
// What a load of the price database came to, on the screen: the not-found screen, or the
// warning that only the first MaxItems lines were loaded. Nothing for a whole load.
void ReportDataFileLoad(LoadOutcome outcome, std::string_view fileName);
// The same for a grocery list; the not-found screen names the current list.
void ReportListFileLoad(LoadOutcome outcome, std::string_view listFileName);
// Why saves kept no backup, each on the cleared screen; nothing when every one did. The
// save report below begins with it, after the journals.
void ReportBackupNotices();
// What a save that did not go through came to, on the cleared screen: another copy of
// the program saved the file after this one read it (the user's version is in keptName
// beside it), or held its folder too long. The other copy's work stays in the file.
// Nothing for a save that went through.
void ReportSaveOutcome(SaveOutcome outcome, std::string_view fileName,
                       std::string_view keptName = {});
// The same for every outcome, the file refused included, with where the user's version
// was kept.
void ReportSaveResult(std::string_view fileName, const SaveResult& result);
// After a save found the folder busy, on the cleared screen (saying where the user's
// version was kept): true when the user asks to try again (any key but Esc), false when
// they give the save up.
bool AskToRetryBusySave(std::string_view fileName, const SaveResult& result = {});
// Runs save until it goes through, finds the file changed meanwhile, or finds the
// folder busy and the user gives up; then says on the screen what came of it.
void SaveAndReport(std::string_view fileName, const std::function<SaveResult()>& save);
// True when the file may be rewritten: its last load read it whole. Otherwise the
// refusal is shown on the cleared screen and a key is awaited.
bool MayRewriteLoadedFile(bool loadedInPart, std::string_view fileName,
                          RewriteRefusal reason = RewriteRefusal::FileTooLong);

}  // namespace grocer
