/*
 * Builds the texts of the error screens, draws them at fixed rows and tells the user what loads
 * and saves came to. The text functions only assemble strings; the load and save reports choose
 * one by outcome and pass it to ShowErrorScreen, which draws it and waits for a key. Journal
 * notices come before a report's own screen, and a save report adds the backup notices after them.
 * SaveAndReport puts a retry loop around a save: a busy result goes to AskToRetryBusySave, any
 * other to ReportSaveResult. Message lengths are not checked here, so new wording has to be
 * counted against the limits in the header.
 */
#include "error_screen.h"

#include "atomic_writer.h"
#include "crt.h"
#include "fields.h"
#include "file_notices.h"
#include "tables.h"

namespace grocer {

namespace {

// Clearing from column 20 on keeps the tail of a longer, older hint from showing behind a shorter
// one. What stands left of column 20 stays.
void WriteHintLine(int row, std::string_view hint) {
  GotoXY(Position{.col = 20, .row = row});
  ClrEol();
  WriteLn(hint);
}

// The common start of most messages; rest brings its own leading blank.
std::string FileText(std::string_view fileName, std::string_view rest) {
  return "File " + std::string(fileName) + std::string(rest);
}

// How many items the tables hold, as the texts say it.
std::string TableSize() {
  return std::to_string(MaxItems);
}

// A hint row holds MaxErrorHintLength characters: a longer path keeps its end.
std::string PathHint(std::string_view lead, std::string_view path) {
  // With the 26 characters of "Your changes are saved as " the room is 35, so a path of 40 becomes
  // "..." and its last 32 characters, 61 in all. The sizes are unsigned: a lead longer than 58
  // characters would make room - 3 wrap around.
  const std::size_t room = MaxErrorHintLength - lead.size();
  if (path.size() <= room) return std::string(lead) + std::string(path);
  return std::string(lead) + "..." + std::string(path.substr(path.size() - (room - 3)));
}

// A notice on the cleared screen, which is cleared again for what comes after it.
void ShowNotice(const ErrorScreenText& text) {
  ClrScr();
  ShowErrorScreen(text);
  ClrScr();
}

std::string_view BackupReasonText(BackupNotice::Reason reason) {
  switch (reason) {
    case BackupNotice::Reason::Link:
      return "A link has the backup's name; it was left alone";
    case BackupNotice::Reason::NotAFile:
      return "A folder or the like has the backup's name; left alone";
    case BackupNotice::Reason::OtherUsers:
      return "Another user's file has the backup's name; left alone";
    // Leaves the switch for the return below it, which also serves a value outside the
    // enumeration. Without a default label, compilers can warn when a new reason is not handled
    // here.
    case BackupNotice::Reason::NotWritten:
      break;
  }
  return "The backup could not be written beside the file";
}

}  // namespace

void ReportJournalNotices() {
  for (const JournalNotice& notice : TakeJournalNotices())
    ShowNotice(JournalNoticeText(notice));
}

void ReportBackupNotices() {
  for (const BackupNotice& notice : TakeBackupNotices())
    ShowNotice(BackupNoticeText(notice));
}

void ShowErrorScreen(const ErrorScreenText& text) {
  DrawErrorScreen(text);
  ReadKeyNoEcho();
}

void DrawErrorScreen(const ErrorScreenText& text) {
  // From column 20, "<<", "ERROR" and ">> " take ten columns, so the message starts in column 30.
  GotoXY(Position{.col = 20, .row = 10});
  ClrEol();
  Write("<<");
  TextColor(BlinkingLightCyan);
  Write("ERROR");
  TextColor(White);
  Write(">> ");
  WriteLn(text.Message);
  WriteHintLine(12, text.Hint);
  // Row 14 is touched only for a second hint. Without one, whatever stood there stays, unless the
  // caller cleared the screen first.
  if (!text.SecondHint.empty()) WriteHintLine(14, text.SecondHint);
  GotoXY(Position{.col = 25, .row = 24});
  ClrEol();
  WriteHitEnterToContinue();
  WriteLn();
}

void WriteHitEnterToContinue() {
  Write("Hit ");
  TextColor(BlinkingLightCyan);
  Write("ENTER");
  TextColor(White);
  Write(" to continue...");
}

// The fixed words of the message take 36 characters, which leaves 15 of the 51 for the file name.
// The hint has more room, 25 of its 61.
ErrorScreenText DataFileNotFoundText(std::string_view fileName) {
  return {FileText(fileName, " was not found in sub-directory"),
          "Please put " + std::string(fileName) + " in current sub-directory"};
}

ErrorScreenText ListFileNotFoundText(std::string_view listFileName) {
  return {FileText(listFileName, " Does Not Exist"), "Use Option 9 to Enter a New Grocery Date",
          "Or use Option 1 to Create a Grocery List"};
}

ErrorScreenText FileTooLongText(std::string_view fileName) {
  return {FileText(fileName, " has more than " + TableSize() + " lines"),
          "Only its first " + TableSize() + " lines are used; it will not be rewritten"};
}

ErrorScreenText NotRewrittenText(std::string_view fileName, RewriteRefusal reason) {
  // The message names the file that was left alone, while the hint names the cause: for
  // DatabaseTooLong that is the database and not fileName.
  return {FileText(fileName, " was not changed"),
          reason == RewriteRefusal::FileTooLong
              ? "It has more than " + TableSize() + " lines, more than can be kept"
              : std::string(DataFileName) + " has more than " + TableSize() +
                    " lines, not all can be offered"};
}

namespace {

// Where the user's version was kept, after lead: the name beside the file, or the path
// in the user's home (its end where the row is too short for it).
std::string KeptHint(std::string_view beside, std::string_view keptName, bool keptInHome) {
  // A name beside the file is joined uncut, so lead and name together must fit the row. Only a
  // path in the home goes through PathHint, with a lead of its own in place of beside.
  if (!keptInHome) return std::string(beside) + std::string(keptName);
  return PathHint("Your changes are saved as ", keptName);
}

}  // namespace

ErrorScreenText ChangedMeanwhileText(std::string_view fileName, std::string_view keptName,
                                     bool keptInHome) {
  // The empty name is tested before KeptHint is called, since KeptHint would give a row that ends
  // right after its lead.
  return {FileText(fileName, " was changed meanwhile"),
          "Someone else saved it since you began; theirs was kept",
          keptName.empty()
              ? "Yours could not be kept: no free name for a copy beside it"
              : KeptHint("Your changes are saved beside it as ", keptName, keptInHome)};
}

ErrorScreenText BeingSavedElsewhereText(std::string_view fileName, std::string_view keptName,
                                        bool keptInHome, std::string_view holder) {
  std::string second = "ENTER tries again; ESC gives up your changes";
  // Once a copy exists, Esc no longer loses the changes, so the wording turns from giving them up
  // to where they are. This lead takes 39 characters, which leaves 22 for a path in the home.
  if (!keptName.empty())
    second = keptInHome ? PathHint("ENTER tries again; ESC leaves yours in ", keptName)
                        : "ENTER tries again; ESC leaves yours in " + std::string(keptName);
  // "Held by " takes 8 of the 61 characters, so a holder of up to 53 is shown. A longer one is not
  // cut like a path: the general sentence replaces it, as it does for an empty holder.
  std::string held = "Held by " + std::string(holder);
  if (holder.empty() || held.size() > MaxErrorHintLength)
    held = "Another copy of the program, or another process, holds it";
  return {FileText(fileName, " is being saved elsewhere"), held, second};
}

ErrorScreenText NotSavedText(std::string_view fileName, std::string_view keptName,
                             bool keptInHome) {
  return {FileText(fileName, " could not be saved"),
          "It is not a plain file now, so nothing was written over it",
          KeptHint("Your changes are saved beside it as ", keptName, keptInHome)};
}

ErrorScreenText TableFullText(std::string_view fileName, bool loadedInPart) {
  if (loadedInPart)
    return {std::string(fileName) + " is full: it has more than " + TableSize() + " items",
            "Remove some with a text editor to make room for new ones"};
  return {std::string(fileName) + " is full: it holds " + TableSize() + " items",
          "Delete items with Option 6 to make room for new ones"};
}

ErrorScreenText JournalNoticeText(const JournalNotice& notice) {
  const std::string file(notice.fileName);
  switch (notice.kind) {
    case JournalNotice::Kind::SetAside:
      return {"A journal of " + file + " was set aside",
              "It is no unfinished save of the file, which was used as it is",
              PathHint("Its name is now ", notice.journalPath)};
    case JournalNotice::Kind::LeftInPlace:
      return {"A journal of " + file + " was left alone",
              "You may not use it or move it: the file was used as it is",
              PathHint("Its name is ", notice.journalPath)};
    case JournalNotice::Kind::NoNameFree:
      return {"A journal of " + file + " was left alone",
              "No name was free to set it aside: the file was used as it is",
              PathHint("Its name is ", notice.journalPath)};
    case JournalNotice::Kind::ChangedWhileRead:
      // The one kind without a path to show: SecondHint stays empty and row 14 is not written.
      return {FileText(file, " changed while it was read"),
              "What was read may not be whole: it will not be saved over"};
    case JournalNotice::Kind::NotRemoved:
      break;
  }
  return {"The journal of " + file + " could not be removed",
          "The file was completed from it: remove it yourself",
          PathHint("Its name is ", notice.journalPath)};
}

ErrorScreenText BackupNoticeText(const BackupNotice& notice) {
  return {notice.fileName + " was saved without a backup",
          std::string(BackupReasonText(notice.reason)),
          PathHint("The backup's name is ", notice.backupPath)};
}

void ReportDataFileLoad(LoadOutcome outcome, std::string_view fileName) {
  // The notices go first because each clears the screen before and after itself. The load's own
  // screen is then drawn without clearing, over whatever the screen holds at that point.
  ReportJournalNotices();
  if (outcome == LoadOutcome::NotFound) {
    ShowErrorScreen(DataFileNotFoundText(fileName));
  } else if (outcome == LoadOutcome::LoadedInPart) {
    ShowErrorScreen(FileTooLongText(fileName));
  }
}

void ReportListFileLoad(LoadOutcome outcome, std::string_view listFileName) {
  ReportJournalNotices();
  if (outcome == LoadOutcome::NotFound) {
    ShowErrorScreen(ListFileNotFoundText(listFileName));
  } else if (outcome == LoadOutcome::LoadedInPart) {
    ShowErrorScreen(FileTooLongText(listFileName));
  }
}

void ReportSaveOutcome(SaveOutcome outcome, std::string_view fileName, std::string_view keptName) {
  // Only the outcome and the kept name are known here; the other members of SaveResult keep their
  // initial values.
  ReportSaveResult(fileName, SaveResult{outcome, std::string(keptName)});
}

void ReportSaveResult(std::string_view fileName, const SaveResult& result) {
  // Both kinds of notice are shown before the outcome is looked at, so a save that went through
  // still tells of a missing backup. Moving the return for Saved above them would hide that.
  ReportJournalNotices();
  ReportBackupNotices();
  if (result.Outcome == SaveOutcome::Saved) return;
  ClrScr();
  switch (result.Outcome) {
    case SaveOutcome::ChangedElsewhere:
      ShowErrorScreen(ChangedMeanwhileText(fileName, result.KeptName, result.KeptInHome));
      return;
    case SaveOutcome::Refused:
      ShowErrorScreen(NotSavedText(fileName, result.KeptName, result.KeptInHome));
      return;
    // Takes Busy and any outcome not named above.
    default:
      ShowErrorScreen(
          BeingSavedElsewhereText(fileName, result.KeptName, result.KeptInHome, result.Holder));
  }
}

void SaveAndReport(std::string_view fileName, const std::function<SaveResult()>& save) {
  for (;;) {
    // Runs again after each busy result the user wants retried, so save must be callable
    // repeatedly and give a fresh result each time.
    const SaveResult result = save();
    if (result.Outcome != SaveOutcome::Busy) {
      ReportSaveResult(fileName, result);
      return;
    }
    // Giving up ends here without ReportSaveResult, because the question has already shown the
    // same busy text.
    if (!AskToRetryBusySave(fileName, result)) return;
  }
}

// The key is read whole, so that an extended key is not taken for Esc.
bool AskToRetryBusySave(std::string_view fileName, const SaveResult& result) {
  ClrScr();
  // DrawErrorScreen is used since ShowErrorScreen would take the key itself and the answer would
  // be lost.
  DrawErrorScreen(
      BeingSavedElsewhereText(fileName, result.KeptName, result.KeptInHome, result.Holder));
  return ReadKeyCode() != KeyEsc;
}

bool MayRewriteLoadedFile(bool loadedInPart, std::string_view fileName, RewriteRefusal reason) {
  // A file loaded whole passes without touching the screen, so callers can ask before every
  // rewrite.
  if (!loadedInPart) return true;
  ClrScr();
  ShowErrorScreen(NotRewrittenText(fileName, reason));
  return false;
}

}  // namespace grocer
