// What another member of a household sharing the folder can do with the locks and the
// journals beside the user's files: annoy the user, never show them a torn file, end
// their session or cost them what they read. Two users, A (the victim) running the
// program and B (the member) holding real locks, in a sticky folder and in a group one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "directory.h"
#include "errors.h"
#include "journal_format.h"
#include "printer.h"
#include "save_support.h"
#include "scenario.h"
#include "screens.h"
#include "textfile.h"
#include "unprivileged.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::DataFileBytes;
using testing::ForeignLock;
using testing::JournalFor;
using testing::Member;
using testing::NoticesText;
using testing::ReadFile;
using testing::SharedFolderKind;
using testing::TextFromChild;
using testing::Victim;
using testing::WriteFile;

const std::string Old = DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29},
                                       {"Dairy", "Milk, 1 gal", 2.49},
                                       {"Snacks", "Saltine Crackers", 1.19}});
const std::string New = DataFileBytes({{"Bakery", "Bagels", 1.89},
                                       {"Dairy", "Milk, 1 gal", 2.59},
                                       {"Produce", "Apples, 1 lb", 0.40}});
// A rewrite of Old by New cut off after its first line: the new first line, the old tail.
const std::string Torn = New.substr(0, 59) + Old.substr(59);

// The lines a read as A gives, or the message of the run-time error that ended it, with
// the journal notices it left.
std::string ReadAsVictim(const std::string& folder) {
  return TextFromChild(
      [] {
        SetSaveLockPatience(std::chrono::milliseconds(50));
        const auto loaded = testing::LoadLines("GROCERS.DTA");
        std::string text = NoticesText(TakeJournalNotices());
        if (!loaded) return text + "not found";
        for (const std::string& line : loaded->lines)
          text += line + "\n";
        text += loaded->version.checksum ? "with its checksum" : "without a checksum";
        return text;
      },
      Victim, folder);
}

std::string LinesText(const std::string& bytes) {
  std::string text;
  for (const std::string& line : testing::LinesOf(bytes))
    text += line + "\n";
  return text + "with its checksum";
}

class OtherUsersTest : public ::testing::TestWithParam<SharedFolderKind> {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
    ASSERT_EQ(::chmod(".", 0755), 0);
    testing::MakeSharedFolder("shared", GetParam());
  }
  // A's file, as A's save left it: whole, or cut off with A's own journal beside it.
  void WriteVictimsFile(const std::string& bytes, bool withJournal) {
    ASSERT_EQ(testing::InChild(
                  [&] {
                    WriteFile("shared/GROCERS.DTA", bytes);
                    if (withJournal)
                      WriteFile("shared/.GROCERS.DTA.journal",
                                JournalFor("shared/GROCERS.DTA", Old, New));
                    return 0;
                  },
                  Victim),
              0);
  }

  testing::ScratchDirectory scratch_;
};

// B holds a lock of A's file or of the folder for longer than any save takes. A's reads
// go on without it and give one whole version: the file as it is, or, cut off, the new
// contents of A's journal; the torn file is completed once B lets go.
TEST_P(OtherUsersTest, ALockOfAnotherUserNeverShowsATornFileNorEndsTheRead) {
  struct Lock {
    const char* what;
    const char* entry;
    int operation;
  };
  const Lock locks[] = {
      {"flock -s on the file", "shared/GROCERS.DTA", LOCK_SH},
      {"flock -x on the file", "shared/GROCERS.DTA", LOCK_EX},
      {"flock -x on the folder", "shared", LOCK_EX},
      {"flock -s on the folder", "shared", LOCK_SH},
  };
  for (const Lock& lock : locks) {
    for (const bool torn : {false, true}) {
      SCOPED_TRACE(std::string(lock.what) + (torn ? ", a save cut off" : ", a whole file"));
      WriteVictimsFile(torn ? Torn : Old, torn);
      const std::string journal = torn ? ReadFile("shared/.GROCERS.DTA.journal") : "";
      {
        const ForeignLock other(lock.entry, lock.operation, Member);
        EXPECT_EQ(ReadAsVictim("shared"), LinesText(torn ? New : Old));
        EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), torn ? Torn : Old) << "nothing written";
        EXPECT_EQ(torn ? ReadFile("shared/.GROCERS.DTA.journal") : "", journal);
      }
      EXPECT_EQ(ReadAsVictim("shared"), LinesText(torn ? New : Old));
      EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), torn ? New : Old);
      EXPECT_FALSE(fs::exists("shared/.GROCERS.DTA.journal"));
    }
  }
}

// What B puts at LPT1 in the shared folder is a printer out of reach: A's program starts
// as with a printer that is off, and a listing is the not-ready printer's run-time error;
// nothing of A's or B's is written.
TEST_P(OtherUsersTest, AnotherUsersLpt1IsAPrinterOutOfReach) {
  struct Planted {
    const char* what;
    std::function<int()> plant;
  };
  const Planted planted[] = {
      {"a link to A's notes", [] { return ::symlink("notes.txt", "shared/LPT1"); }},
      {"a link to a file not there", [] { return ::symlink("profile", "shared/LPT1"); }},
      {"a folder", [] { return ::mkdir("shared/LPT1", 0777); }},
      {"a file of mode 0644",
       [] {
         WriteFile("shared/LPT1", "B's\r\n");
         return ::chmod("shared/LPT1", 0644);
       }},
      {"a file of mode 0666",
       [] {
         WriteFile("shared/LPT1", "B's\r\n");
         return ::chmod("shared/LPT1", 0666);
       }},
      {"a pipe of mode 0666", [] { return ::mkfifo("shared/LPT1", 0666); }},
  };
  ASSERT_EQ(testing::InChild(
                [] {
                  WriteFile("shared/notes.txt", "A's notes\r\n");
                  return 0;
                },
                Victim),
            0);
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    fs::remove_all("shared/LPT1");
    ASSERT_EQ(testing::InChild(p.plant, Member), 0);
    const auto before = fs::symlink_status("shared/LPT1").type();
    EXPECT_EQ(TextFromChild(
                  [] {
                    LinePrinter printer;
                    printer.Open("LPT1");
                    printer.Write("Food Group\r\n  Bagels  2.99\r\n\f\r\n");
                    try {
                      printer.Flush([](int) {});
                    } catch (const RuntimeError& error) {
                      return "opened, then " + error.Message();
                    }
                    return std::string("printed");
                  },
                  Victim, "shared"),
              "opened, then Runtime error 160 at LPT1.")
        << "the start goes on; the listing is the not-ready printer's error";
    EXPECT_EQ(fs::symlink_status("shared/LPT1").type(), before);
    if (before == fs::file_type::regular) {
      EXPECT_EQ(ReadFile("shared/LPT1"), "B's\r\n");
    }
    EXPECT_EQ(ReadFile("shared/notes.txt"), "A's notes\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("shared/profile")));
  }
}

// The date box offers only the lists A can open: not B's links (one to A's own list
// included), nor a list B keeps to themselves; A's own link and B's list that anyone may
// read are offered.
TEST_P(OtherUsersTest, TheDateBoxOffersOnlyWhatTheUserCanOpen) {
  ASSERT_EQ(testing::InChild(
                [] {
                  WriteFile("shared/10-14-87.DAT", "");
                  return ::symlink("10-14-87.DAT", "shared/10-15-87.DAT");
                },
                Victim),
            0);
  ASSERT_EQ(testing::InChild(
                [] {
                  WriteFile("shared/10-16-87.DAT", "");
                  WriteFile("shared/10-17-87.DAT", "");
                  return ::symlink("10-14-87.DAT", "shared/10-18-87.DAT") +
                         ::chmod("shared/10-17-87.DAT", 0600);
                },
                Member),
            0);
  EXPECT_EQ(TextFromChild(
                [] {
                  std::string names;
                  for (const std::string& name : FindFiles("*.DAT"))
                    names += name + " ";
                  return names;
                },
                Victim, "shared"),
            "10-14-87.DAT 10-15-87.DAT 10-16-87.DAT ");
}

INSTANTIATE_TEST_SUITE_P(Folders, OtherUsersTest,
                         ::testing::Values(SharedFolderKind::Sticky, SharedFolderKind::Group),
                         [](const auto& info) {
                           return info.param == SharedFolderKind::Sticky ? "Sticky" : "Group";
                         });

class OtherUsersProgramTest : public testing::HeadlessFixture,
                              public ::testing::WithParamInterface<SharedFolderKind> {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
    ASSERT_EQ(::chmod(".", 0755), 0);
    testing::MakeSharedFolder("shared", GetParam());
  }
};

// The same through the whole program: option 8 lists the new version, and the program
// goes on to its menu and ends as the user asks.
TEST_P(OtherUsersProgramTest, TheListingShowsTheNewVersionWhileAnotherUserHoldsTheFile) {
  const fs::path shared = fs::absolute("shared");
  ASSERT_EQ(testing::InChild(
                [] {
                  WriteFile("shared/GROCERS.DTA", Torn);
                  WriteFile("shared/.GROCERS.DTA.journal",
                            JournalFor("shared/GROCERS.DTA", Old, New));
                  return 0;
                },
                Victim),
            0);
  const ForeignLock other("shared/GROCERS.DTA", LOCK_SH, Member);
  const int status = testing::InChild(
      [&] {
        fs::current_path(shared);
        SetSaveLockPatience(std::chrono::milliseconds(50));
        const int code = RunProgramFromMenu("8S<@listing><Enter><@menu>0");
        const bool listed = testing::ScreenMatches(
            ScreenAt("listing"),
            testing::ListingScreen(
                "      ╔═══════════════════════[Database Contents]══════════════════════╗",
                {"     1.  Bakery                 Bagels                  1.89",
                 "     2.  Dairy                  Milk, 1 gal             2.59",
                 "     3.  Produce                Apples, 1 lb            0.40"}));
        const bool menu = testing::ScreenMatches(ScreenAt("menu"), testing::MainMenuScreen());
        return code == 0 && listed && menu ? 0 : 1;
      },
      Victim);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), Torn);
}

INSTANTIATE_TEST_SUITE_P(Folders, OtherUsersProgramTest,
                         ::testing::Values(SharedFolderKind::Sticky, SharedFolderKind::Group),
                         [](const auto& info) {
                           return info.param == SharedFolderKind::Sticky ? "Sticky" : "Group";
                         });

// B's journal beside A's large file, which A may not remove from a sticky folder: found
// unusable from its header, without A's file read whole.
TEST_P(OtherUsersTest, AnotherUsersJournalBesideALargeFileCostsNoMemory) {
  constexpr off_t Large = off_t{96} << 20;
  ASSERT_EQ(testing::InChild(
                [] {
                  WriteFile("shared/GROCERS.DTA", Old);
                  return ::truncate("shared/GROCERS.DTA", Large) == 0 ? 0 : 1;
                },
                Victim),
            0);
  ASSERT_EQ(testing::InChild(
                [] {
                  WriteFile("shared/.GROCERS.DTA.journal", "x\n");
                  return 0;
                },
                Member),
            0);
  const std::string grown = TextFromChild(
      [] {
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        auto file = TextFileReader::Open("GROCERS.DTA");
        const std::string first = file ? file->ReadText(40) : "";
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        TakeJournalNotices();
        return first + " " + std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024) + " MB";
      },
      Victim, "shared");
  EXPECT_EQ(grown.substr(0, 41), "Bakery              Whole Wheat Bread    ");
  const int megabytes = std::stoi(grown.substr(41));
  EXPECT_LT(megabytes, 8) << grown;
}

// All nine names to set the user's own unusable journal aside are taken: it stays, and
// the words say so, not that the user may not move it.
TEST(UnusableJournal, EveryNameToSetItAsideTakenIsSaidInTrueWords) {
  testing::ScratchDirectory scratch;
  WriteFile("GROCERS.DTA", Old);
  WriteFile(".GROCERS.DTA.journal", "x\n");
  for (int attempt = 1; attempt <= 9; ++attempt)
    WriteFile(SetAsideJournalName("GROCERS.DTA", attempt), "taken");
  ASSERT_TRUE(testing::LoadLines("GROCERS.DTA"));
  const auto notices = TakeJournalNotices();
  EXPECT_EQ(NoticesText(notices), "no free name for .GROCERS.DTA.journal of GROCERS.DTA\n");
  EXPECT_EQ(ReadFile(".GROCERS.DTA.journal"), "x\n");
}

}  // namespace
}  // namespace grocer
