// Every error screen of the program fits the 80 columns: a text that ran past the edge
// would wrap onto the rows below, which no later screen clears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup.h"
#include "error_screen.h"
#include "file_notices.h"
#include "program.h"
#include "scenario.h"

namespace grocer {
namespace {

using testing::Rows;
using testing::ScreenMatches;

class ErrorScreenTest : public testing::HeadlessFixture {};

// The longest names the program gives its files: an eight-character date and an
// extension.
constexpr std::string_view LongestName = "12-31-99.DAT";

// A journal's path, longer than any hint row.
const std::string LongPath =
    "/home/household/shared/groceries/" + std::string(60, 'x') + "/.12-31-99.DAT.journal.unusable9";

std::vector<ErrorScreenText> EveryErrorText() {
  std::vector<ErrorScreenText> texts = {
      DataFileNotFoundText("GROCERS.DTA"),
      ListFileNotFoundText(LongestName),
      FileTooLongText(LongestName),
      NotRewrittenText(LongestName, RewriteRefusal::FileTooLong),
      NotRewrittenText(LongestName, RewriteRefusal::DatabaseTooLong),
      ChangedMeanwhileText(LongestName, "12-31-99.K99"),
      ChangedMeanwhileText(LongestName, ""),
      BeingSavedElsewhereText(LongestName),
      BeingSavedElsewhereText(LongestName, "12-31-99.K99"),
      BeingSavedElsewhereText(LongestName, LongPath, true,
                              "another copy of the program, of user a-rather-long-name"),
      BeingSavedElsewhereText(LongestName, "12-31-99.K99", false,
                              "a process of user nobody (4242)"),
      ChangedMeanwhileText(LongestName, LongPath, true),
      NotSavedText(LongestName, "12-31-99.K99", false),
      NotSavedText(LongestName, LongPath, true),
      TableFullText("GROCERS.DTA", false),
      TableFullText("GROCERS.DTA", true),
  };
  for (const auto kind : {JournalNotice::Kind::SetAside, JournalNotice::Kind::LeftInPlace,
                          JournalNotice::Kind::NoNameFree, JournalNotice::Kind::ChangedWhileRead,
                          JournalNotice::Kind::NotRemoved}) {
    texts.push_back(JournalNoticeText({kind, std::string(LongestName), ".12-31-99.DAT.journal"}));
    texts.push_back(JournalNoticeText({kind, std::string(LongestName), LongPath}));
  }
  for (const auto reason : {BackupNotice::Reason::Link, BackupNotice::Reason::NotAFile,
                            BackupNotice::Reason::OtherUsers, BackupNotice::Reason::NotWritten}) {
    texts.push_back(BackupNoticeText({reason, std::string(LongestName), "12-31-99.BAK"}));
    texts.push_back(BackupNoticeText({reason, std::string(LongestName), LongPath}));
  }
  return texts;
}

TEST_F(ErrorScreenTest, EveryTextEndsWithinItsRow) {
  for (const ErrorScreenText& text : EveryErrorText()) {
    SCOPED_TRACE(text.Message);
    EXPECT_LE(text.Message.size(), MaxErrorMessageLength);
    EXPECT_LE(text.Hint.size(), MaxErrorHintLength);
    EXPECT_LE(text.SecondHint.size(), MaxErrorHintLength);
    // Shown, each text stands whole on its row and nothing spills onto the next.
    platform_ = HeadlessPlatform();
    SetKeys("x");
    ShowErrorScreen(text);
    std::vector<std::string> expected(24);
    expected[9] = std::string(19, ' ') + "<<ERROR>> " + text.Message;
    expected[11] = std::string(19, ' ') + text.Hint;
    if (!text.SecondHint.empty()) expected[13] = std::string(19, ' ') + text.SecondHint;
    expected[23] = std::string(24, ' ') + "Hit ENTER to continue...";
    EXPECT_TRUE(ScreenMatches(ScreenRows(), expected));
  }
}

// What the limits mean on the screen: a message of the longest length ends in column 80.
// A path too long for its row keeps its end, where the journal's own name is.
TEST_F(ErrorScreenTest, ALongJournalPathKeepsItsEnd) {
  const ErrorScreenText text =
      JournalNoticeText({JournalNotice::Kind::SetAside, "GROCERS.DTA", LongPath});
  EXPECT_EQ(text.SecondHint.size(), MaxErrorHintLength);
  EXPECT_EQ(text.SecondHint.substr(0, 19), "Its name is now ...");
  EXPECT_TRUE(text.SecondHint.ends_with("xxx/.12-31-99.DAT.journal.unusable9"));
}

TEST_F(ErrorScreenTest, TheLongestTextsReachColumn80) {
  SetKeys("x");
  ShowErrorScreen({std::string(MaxErrorMessageLength, 'm'), std::string(MaxErrorHintLength, 'h'),
                   std::string(MaxErrorHintLength, 'i')});
  EXPECT_EQ(Screen().At(80, 10).ch, 'm');
  EXPECT_EQ(Screen().At(80, 12).ch, 'h');
  EXPECT_EQ(Screen().At(80, 14).ch, 'i');
  for (const int row : {11, 13, 15})
    EXPECT_EQ(ScreenRows()[static_cast<std::size_t>(row - 1)], "") << row;
}

// A run starts with nothing to tell of the one before: the program's reset forgets the
// notices, whoever made them.
TEST(FileNoticesTest, TheProgramsResetForgetsTheNoticesOfTheRun) {
  AddJournalNotice({JournalNotice::Kind::SetAside, "A.DAT", ".A.DAT.journal.unusable"}, "1:2");
  AddBackupNotice({BackupNotice::Reason::Link, "A.DAT", "A.BAK"});
  ResetProgramState();
  EXPECT_EQ(TakeJournalNotices(), std::vector<JournalNotice>{});
  EXPECT_EQ(TakeBackupNotices(), std::vector<BackupNotice>{});
  // Forgotten, not only taken: the same journal is told again in the next run.
  AddJournalNotice({JournalNotice::Kind::SetAside, "A.DAT", ".A.DAT.journal.unusable"}, "1:2");
  EXPECT_EQ(TakeJournalNotices().size(), 1U);
}

}  // namespace
}  // namespace grocer
