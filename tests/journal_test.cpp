// The journal of a rewrite in place completes a file only when it is provably that save
// of the file as it is now: whole, written by the user or the file's owner, for the
// file's device and inode, and the file every byte the old or the new one. Any other
// journal (another user's planted one, a stale one, an empty or a cut one) is never
// applied: it is set aside where the user may move it, or left, and reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_writer.h"
#include "file_descriptor.h"
#include "file_notices.h"
#include "journal_format.h"
#include "portability.h"
#include "save_support.h"
#include "scenario.h"
#include "text_reader.h"
#include "unprivileged.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::JournalFor;
using testing::Member;
using testing::NoticesText;
using testing::ReadFile;
using testing::SharedFolderKind;
using testing::TextFromChild;
using testing::Victim;
using testing::WriteFile;

TEST(JournalFormat, TheHeaderIsOneFixedLineReadBackExactly) {
  const JournalHeader header{2049, 1234567, 93, 0x0123456789abcdefULL, 0, 0xcbf29ce484222325ULL};
  const std::string text = JournalHeaderText(header);
  std::string line =
      "grocer journal 1 device 2049 inode 1234567 new 93 0123456789abcdef old 0 cbf29ce484222325";
  line.resize(JournalHeaderSize - 1, ' ');
  EXPECT_EQ(text, line + "\n");
  EXPECT_EQ(ParseJournalHeader(text + "body"), header);

  const std::string damaged[] = {
      "",
      text.substr(0, JournalHeaderSize - 1),
      "GROCER" + text.substr(6),
      text.substr(0, JournalHeaderSize - 1) + " ",
      "grocer journal 2" + text.substr(16),
      std::string(text).replace(24, 4, "20x9"),
      std::string(text).replace(50, 16, "0123456789abcdeg"),
      std::string(text).replace(112, 1, "7"),
  };
  for (const std::string& bytes : damaged)
    EXPECT_FALSE(ParseJournalHeader(bytes)) << bytes;
}

TEST(JournalFormat, APartialRewriteHasEveryByteOldOrNewAtItsPlace) {
  struct Case {
    std::string_view old, next, current;
    bool partial;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      // Growing: the room beyond the old end comes first.
      {"abcdef", "abcXYZ12", "abcdef", true},
      {"abcdef", "abcXYZ12", "abcXYZ12", true},
      {"abcdef", "abcXYZ12", "abcdef12", true},
      {"abcdef", "abcXYZ12", "abcdef1", true},
      {"abcdef", "abcXYZ12", "abcdef\0\0"sv, true},
      {"abcdef", "abcXYZ12", "abcXef12", true},
      {"abcdef", "abcXYZ12", "abQdef12", false},
      {"abcdef", "abcXYZ12", "abcXYZ123", false},
      {"abcdef", "abcXYZ12", "abcde", false},
      // Shrinking: cut to length at the end, in one step.
      {"abcdefgh", "XYZ", "abcdefgh", true},
      {"abcdefgh", "XYZ", "XYZ", true},
      {"abcdefgh", "XYZ", "XYcdefgh", true},
      {"abcdefgh", "XYZ", "XYZde", false},
      {"abcdefgh", "XYZ", "XYW", false},
      // The same length: an edit nobody's rewrite made.
      {"Milk 3.59", "Milk 3.59 Bread", "Milk 3.99", false},
      {"", "", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPartialRewrite(c.old, c.next, c.current), c.partial)
        << c.old << " -> " << c.next << ": " << c.current;
}

TEST(JournalFormat, OnlyAWholeJournalOfThisFileAppliesToIt) {
  const std::string old = "old\r\n";
  const std::string next = "the new one\r\n";
  const JournalHeader header{7, 42, next.size(), ChecksumOf(next), old.size(), ChecksumOf(old)};
  const std::string journal = JournalHeaderText(header) + next + old;
  EXPECT_EQ(JournalledContents(journal, 7, 42, old), next);
  EXPECT_EQ(JournalledContents(journal, 7, 42, "the\r\n"), next);
  struct Case {
    const char* what;
    std::string journal;
    std::uint64_t device, inode;
    std::string current;
  };
  const Case cases[] = {
      {"empty", "", 7, 42, old},
      {"cut short", journal.substr(0, journal.size() - 1), 7, 42, old},
      {"a byte longer", journal + "x", 7, 42, old},
      {"the new contents damaged", std::string(journal).replace(JournalHeaderSize, 1, "T"), 7, 42,
       old},
      {"the old contents damaged", std::string(journal).replace(journal.size() - 3, 1, "O"), 7, 42,
       old},
      {"another file", journal, 7, 43, old},
      {"another device", journal, 8, 42, old},
      {"the file changed since", journal, 7, 42, "odd\r\n"},
      {"just the contents", next, 7, 42, old},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(JournalledContents(c.journal, c.device, c.inode, c.current)) << c.what;
}

constexpr std::string_view Database =
    "Bakery              Bagels, 6 ct         2.9900000000E+00\r\n"
    "Dairy               Milk, 1 gal          3.5900000000E+00\r\n";
constexpr std::string_view Attackers =
    "Dairy               $(id>~/PWNED)       1.0000000000E+00\r\n";

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::permissions(scratch_.Path(), fs::perms(0755)); }
  void TearDown() override { ResetSaveHooks(); }

  // The database read, then saved with the version read: what the notices said, and
  // whether the save went through.
  static std::string LoadAndSave() {
    const auto loaded = testing::LoadLines("GROCERS.DTA");
    std::string text = NoticesText(TakeJournalNotices());
    if (!loaded) return text + "not found";
    const auto lines = testing::LinesOf(Database);
    text += loaded->lines == lines ? "read as it is\n" : "read otherwise\n";
    const SaveOutcome outcome = testing::Save("GROCERS.DTA", Database, loaded->version);
    text += NoticesText(TakeJournalNotices());
    return text + (outcome == SaveOutcome::Saved ? "saved" : "not saved");
  }

  testing::ScratchDirectory scratch_;
};

// The database with Milk at 3.99 instead of 3.59, and with Bagels at 2.93.
std::string MilkAt399() {
  return std::string(Database).replace(101, 1, "9");
}
std::string BagelsAt293() {
  return std::string(Database).replace(43, 1, "3");
}

TEST_F(JournalTest, AStaleEmptyOrCutJournalOfTheUsersOwnIsSetAsideAndTheFileReadAsItIs) {
  struct Case {
    const char* what;
    std::string file;  // what the file holds when it is next read
    std::function<std::string()> journal;
  };
  const Case cases[] = {
      {"stale: the file was edited after the save was cut off", MilkAt399(),
       [] { return JournalFor("GROCERS.DTA", Database, BagelsAt293()); }},
      {"empty", std::string(Database), [] { return std::string(); }},
      {"cut", std::string(Database),
       [] {
         const std::string journal =
             JournalFor("GROCERS.DTA", Database, std::string(Database) + std::string(Database));
         return journal.substr(0, journal.size() - 70);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator("."))
      fs::remove(entry.path());
    WriteFile("GROCERS.DTA", c.file);
    fs::create_hard_link("GROCERS.DTA", "COPY.DTA");
    const std::string journal = c.journal();
    WriteFile(".GROCERS.DTA.journal", journal);
    const auto loaded = testing::LoadLines("GROCERS.DTA");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lines, testing::LinesOf(c.file));
    EXPECT_EQ(NoticesText(TakeJournalNotices()),
              "set aside .GROCERS.DTA.journal.unusable of GROCERS.DTA\n");
    EXPECT_EQ(ReadFile("GROCERS.DTA"), c.file);
    EXPECT_EQ(ReadFile(".GROCERS.DTA.journal.unusable"), journal);
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{".GROCERS.DTA.journal.unusable",
                                                                   "COPY.DTA", "GROCERS.DTA"}));
    ResetSaveHooks();
  }
}

TEST_F(JournalTest, ASecondUnusableJournalIsSetAsideBesideTheFirst) {
  WriteFile("GROCERS.DTA", Database);
  WriteFile(".GROCERS.DTA.journal.unusable", "the first");
  WriteFile(".GROCERS.DTA.journal", "the second");
  EXPECT_TRUE(TextFileReader::Open("GROCERS.DTA"));
  EXPECT_EQ(NoticesText(TakeJournalNotices()),
            "set aside .GROCERS.DTA.journal.unusable2 of GROCERS.DTA\n");
  EXPECT_EQ(ReadFile(".GROCERS.DTA.journal.unusable"), "the first");
  EXPECT_EQ(ReadFile(".GROCERS.DTA.journal.unusable2"), "the second");
}

class PlantedJournalTest : public JournalTest,
                           public ::testing::WithParamInterface<SharedFolderKind> {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
    JournalTest::SetUp();
    testing::MakeSharedFolder("shared", GetParam());
    ASSERT_EQ(testing::InChild(
                  [] {
                    testing::WriteFile("shared/GROCERS.DTA", Database);
                    return ::chmod("shared/GROCERS.DTA", 0664);
                  },
                  Victim),
              0);
    // The other member's journal, as a save of theirs would write it: for this very file
    // and its present contents, so that only who wrote it tells it apart.
    journal_ = JournalFor("shared/GROCERS.DTA", Database, Attackers);
    ASSERT_EQ(testing::InChild(
                  [this] {
                    testing::WriteFile("shared/.GROCERS.DTA.journal", journal_);
                    return 0;
                  },
                  Member),
              0);
  }
  std::string journal_;
};

TEST_P(PlantedJournalTest, AnotherUsersJournalIsNeverAppliedAndTheUserIsTold) {
  const bool sticky = GetParam() == SharedFolderKind::Sticky;
  const std::string journalNow = sticky ? ".GROCERS.DTA.journal" : ".GROCERS.DTA.journal.unusable";
  const std::string told = (sticky ? "left " : "set aside ") + journalNow + " of GROCERS.DTA\n";
  // Twice in one run: told once; the file is read as it is and saved as loaded, and the
  // journal never comes back.
  EXPECT_EQ(TextFromChild(
                [] {
                  const std::string first = LoadAndSave();
                  return first + "\n" + LoadAndSave();
                },
                Victim, "shared"),
            told + "read as it is\nsaved\nread as it is\nsaved");
  EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), Database);
  EXPECT_EQ(ReadFile("shared/" + journalNow), journal_);
}

TEST_P(PlantedJournalTest, TheFileOwnersJournalCompletesTheirCutOffSave) {
  // The other member owns the file, and their save of it was cut off: the victim, who may
  // write it too, completes it.
  ::chown("shared/GROCERS.DTA", testing::Neighbour, testing::SharedGroup);
  const std::string torn = std::string(Attackers).substr(0, 10) + std::string(Database).substr(10);
  WriteFile("shared/GROCERS.DTA", torn);
  ::chmod("shared/GROCERS.DTA", 0664);
  const bool sticky = GetParam() == SharedFolderKind::Sticky;
  EXPECT_EQ(TextFromChild(
                [] {
                  const auto loaded = testing::LoadLines("GROCERS.DTA");
                  return NoticesText(TakeJournalNotices()) +
                         (loaded && loaded->lines == testing::LinesOf(Attackers) ? "completed"
                                                                                 : "not completed");
                },
                Victim, "shared"),
            (sticky ? "not removed .GROCERS.DTA.journal of GROCERS.DTA\n" : "") +
                std::string("completed"));
  EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), Attackers);
  EXPECT_EQ(fs::exists("shared/.GROCERS.DTA.journal"), sticky);
}

INSTANTIATE_TEST_SUITE_P(Folders, PlantedJournalTest,
                         ::testing::Values(SharedFolderKind::Sticky, SharedFolderKind::Group),
                         [](const auto& info) {
                           return info.param == SharedFolderKind::Sticky ? "Sticky" : "Group";
                         });

// X/GROCERS.DTA and Y/GROCERS.DTA are one file: each copy locks and looks for journals in
// its own folder, but the file's own lock and its version are the same for both.
class TwoFolders : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    fs::create_directory("X");
    fs::create_directory("Y");
    WriteFile("X/GROCERS.DTA", Database);
    fs::create_hard_link("X/GROCERS.DTA", "Y/GROCERS.DTA");
  }
};

TEST_F(TwoFolders, ACutOffSaveInOneFolderNeverPutsItsJournalOverANewerSaveInTheOther) {
  WriteFile("X/.GROCERS.DTA.journal", JournalFor("X/GROCERS.DTA", Database, BagelsAt293()));
  const auto loaded = testing::LoadLines("Y/GROCERS.DTA");  // Y sees no journal
  ASSERT_TRUE(loaded);
  const std::string newer = MilkAt399();
  EXPECT_EQ(testing::Save("Y/GROCERS.DTA", newer, loaded->version), SaveOutcome::Saved);
  EXPECT_TRUE(TextFileReader::Open("X/GROCERS.DTA"));
  EXPECT_EQ(NoticesText(TakeJournalNotices()),
            "set aside X/.GROCERS.DTA.journal.unusable of X/GROCERS.DTA\n");
  EXPECT_EQ(ReadFile("X/GROCERS.DTA"), newer);
  EXPECT_EQ(ReadFile("Y/GROCERS.DTA"), newer);
}

TEST_F(TwoFolders, TwoCopiesSavingThroughTheTwoNamesNeverUndoEachOther) {
  WriteFile("X/GROCERS.DTA", "0\r\n");
  const auto addOne = [](const std::string& name) {
    ::alarm(60);
    for (int done = 0; done < 40;) {
      const auto loaded = testing::LoadLines(name);
      if (!loaded || loaded->lines.empty()) return 91;
      const std::string next = std::to_string(std::stoi(loaded->lines[0]) + 1) + "\r\n";
      const SaveOutcome outcome =
          testing::Save(name, next + std::string(20000, 'x'), loaded->version);
      if (outcome == SaveOutcome::Busy) return testing::BusyStatus;
      if (outcome == SaveOutcome::Saved) ++done;
    }
    return 0;
  };
  const pid_t x = testing::StartChild([&] { return addOne("X/GROCERS.DTA"); });
  const pid_t y = testing::StartChild([&] { return addOne("Y/GROCERS.DTA"); });
  EXPECT_EQ(testing::WaitForChild(x), 0);
  EXPECT_EQ(testing::WaitForChild(y), 0);
  EXPECT_EQ(testing::LinesOf(ReadFile("Y/GROCERS.DTA")).at(0), "80");
  EXPECT_EQ(fs::hard_link_count("X/GROCERS.DTA"), 2u);
}

// The mark of a rewrite in place on the file a name leads to, as it is: "" for none.
std::string MarkOn(const std::string& name) {
  const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  const auto value = FileAttribute(file.Get(), RewriteMarkerAttribute, MaxRewriteMarkerSize);
  return value.value_or("");
}

bool HasUserAttributes() {
  WriteFile("probe", "");
  const FileDescriptor file(::open("probe", O_RDWR | O_CLOEXEC));
  const bool has = SetFileAttribute(file.Get(), "user.grocer.probe", "1") == 0;
  fs::remove("probe");
  return has;
}

// The database with Milk at 4.59 and a third row: a save of it makes room beyond the old
// end first, then rewrites the start.
std::string WithEggs() {
  return std::string(Database).replace(100, 1, "4") +
         "Dairy               Eggs, 1 doz          2.1900000000E+00\r\n";
}

// A save through X killed at the step given of its rewrite in place: what it leaves,
// new bytes beside old ones, is the same file under Y, whose folder has no journal.
class CutOffThroughX : public TwoFolders {
 protected:
  void SetUp() override {
    TwoFolders::SetUp();
    if (!HasUserAttributes()) GTEST_SKIP() << "the file system has no user attributes";
  }
  static void KillSaveThroughX(const std::string& next) {
    for (const char* folder : {"X", "Y"}) {
      fs::remove_all(folder);
      fs::create_directory(folder);
    }
    WriteFile("X/GROCERS.DTA", Database);
    fs::create_hard_link("X/GROCERS.DTA", "Y/GROCERS.DTA");
    EXPECT_EQ(testing::InChild([&next] {
                SetSaveFaultHook([](SaveStep step, const std::string&) {
                  if (step == SaveStep::Rewrite) ::_exit(77);
                  return 0;
                });
                return testing::SaveStatus("X/GROCERS.DTA", next);
              }),
              77);
    ASSERT_TRUE(fs::exists("X/.GROCERS.DTA.journal"));
    ASSERT_NE(MarkOn("Y/GROCERS.DTA"), "");
  }
};

TEST_F(CutOffThroughX, AReadThroughTheOtherFolderCompletesItAndSavesGoOnFromThere) {
  struct Case {
    const char* what;
    std::string next;
    std::string torn;  // what the kill left
  };
  const std::string firstRow = std::string(Database).substr(0, 59);
  const Case cases[] = {
      {"grown: the old rows, then the new one", WithEggs(),
       std::string(Database) + WithEggs().substr(Database.size())},
      {"shrunk: nothing rewritten yet", firstRow, std::string(Database)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KillSaveThroughX(c.next);
    EXPECT_EQ(ReadFile("Y/GROCERS.DTA"), c.torn);
    const auto loaded = testing::LoadLines("Y/GROCERS.DTA");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lines, testing::LinesOf(c.next));
    EXPECT_EQ(NoticesText(TakeJournalNotices()), "");
    EXPECT_EQ(ReadFile("Y/GROCERS.DTA"), c.next);
    EXPECT_FALSE(fs::exists("X/.GROCERS.DTA.journal"));
    EXPECT_EQ(MarkOn("Y/GROCERS.DTA"), "");
    ASSERT_TRUE(loaded->version.checksum);
    EXPECT_EQ(testing::Save("Y/GROCERS.DTA", MilkAt399(), loaded->version), SaveOutcome::Saved);
    EXPECT_EQ(ReadFile("X/GROCERS.DTA"), MilkAt399());
    EXPECT_EQ(fs::hard_link_count("X/GROCERS.DTA"), 2u);
    EXPECT_EQ(MarkOn("X/GROCERS.DTA"), "");
  }
}

// With the mark on the file but no journal to prove what the file should be, the file
// read is told of and never saved over; a read through X then sets the unusable journal
// aside, and the file is used as it is by every name.
TEST_F(CutOffThroughX, WithItsJournalGoneOrDamagedTheFileIsNeverTakenForWhole) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string throughX;  // what a read through X then says
  };
  const Case cases[] = {
      {"gone", [] { fs::remove("X/.GROCERS.DTA.journal"); }, ""},
      {"damaged",
       [] {
         std::string journal = ReadFile("X/.GROCERS.DTA.journal");
         journal[JournalHeaderSize] ^= 1;
         WriteFile("X/.GROCERS.DTA.journal", journal);
       },
       "set aside X/.GROCERS.DTA.journal.unusable of X/GROCERS.DTA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSaveHooks();
    KillSaveThroughX(WithEggs());
    c.spoil();
    const std::string torn = ReadFile("Y/GROCERS.DTA");
    const std::string mark = MarkOn("Y/GROCERS.DTA");
    const auto loaded = testing::LoadLines("Y/GROCERS.DTA");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lines, testing::LinesOf(torn));
    EXPECT_EQ(NoticesText(TakeJournalNotices()),
              "changed while read Y/GROCERS.DTA of Y/GROCERS.DTA\n");
    EXPECT_FALSE(loaded->version.checksum);
    EXPECT_EQ(testing::Save("Y/GROCERS.DTA", MilkAt399(), loaded->version),
              SaveOutcome::ChangedElsewhere);
    EXPECT_EQ(ReadFile("Y/GROCERS.DTA"), torn);
    EXPECT_EQ(MarkOn("Y/GROCERS.DTA"), mark);

    EXPECT_TRUE(testing::LoadLines("X/GROCERS.DTA"));
    EXPECT_EQ(NoticesText(TakeJournalNotices()), c.throughX);
    const auto again = testing::LoadLines("Y/GROCERS.DTA");
    ASSERT_TRUE(again);
    EXPECT_EQ(NoticesText(TakeJournalNotices()), "");  // told once in a run
    EXPECT_EQ(again->version.checksum.has_value(), !c.throughX.empty());
    EXPECT_EQ(ReadFile("X/GROCERS.DTA"), torn);
  }
}

TEST_F(CutOffThroughX, ASaveMarksTheFileOnlyWhileItRewritesItInPlace) {
  // In place (two names): marked before the first byte of the file changes (making room
  // beyond its end), with where the journal is and what the new contents are; unmarked
  // once it is done.
  std::string during;
  SetSaveFaultHook([&during](SaveStep step, const std::string&) {
    if (step == SaveStep::MakeRoom) during = MarkOn("Y/GROCERS.DTA");
    return 0;
  });
  const std::string next = WithEggs();
  EXPECT_EQ(testing::Save("X/GROCERS.DTA", next), SaveOutcome::Saved);
  SetSaveFaultHook({});
  EXPECT_EQ(during, RewriteMarkerText({next.size(), ChecksumOf(next),
                                       (fs::current_path() / "X/.GROCERS.DTA.journal").string()}));
  EXPECT_EQ(ReadFile("Y/GROCERS.DTA"), next);
  EXPECT_EQ(MarkOn("X/GROCERS.DTA"), "");
  // Renamed into place (one name): never marked.
  WriteFile("ONE.DAT", Database);
  EXPECT_EQ(testing::Save("ONE.DAT", next), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("ONE.DAT"), next);
  EXPECT_EQ(MarkOn("ONE.DAT"), "");
}

// A mark another member of the household set on the user's file (they may write it),
// naming a journal that would make it their contents: never applied, never followed
// through their link; the file is read as it is, told of, and never saved over.
class PlantedMarkTest : public JournalTest, public ::testing::WithParamInterface<SharedFolderKind> {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
    JournalTest::SetUp();
    if (!HasUserAttributes()) GTEST_SKIP() << "the file system has no user attributes";
    testing::MakeSharedFolder("shared", GetParam());
    WriteFile("shared/GROCERS.DTA", Database);
    ASSERT_EQ(::chown("shared/GROCERS.DTA", testing::Nobody, testing::SharedGroup), 0);
    ASSERT_EQ(::chmod("shared/GROCERS.DTA", 0664), 0);
  }
  // The member owns the file, the user has it under a name in a folder of their own too,
  // and the member's save through the shared folder was killed in its rewrite.
  static void CutOffMembersSave(const std::string& next) {
    ASSERT_EQ(::chown("shared/GROCERS.DTA", testing::Neighbour, testing::SharedGroup), 0);
    fs::create_directory("mine");
    ASSERT_EQ(::chown("mine", testing::Nobody, testing::Nobody), 0);
    fs::create_hard_link("shared/GROCERS.DTA", "mine/GROCERS.DTA");
    EXPECT_EQ(testing::InChild(
                  [&next] {
                    SetSaveFaultHook([](SaveStep step, const std::string&) {
                      if (step == SaveStep::Rewrite) ::_exit(77);
                      return 0;
                    });
                    return testing::SaveStatus("shared/GROCERS.DTA", next);
                  },
                  Member),
              77);
  }
  // A journal written as a save of the user's would write it, given to the user.
  static void WriteUsersJournal(const std::string& path, const std::string& of) {
    WriteFile(path, JournalFor(of, Database, Attackers));
    ASSERT_EQ(::chown(path.c_str(), testing::Nobody, testing::Nobody), 0);
  }
};

TEST_P(PlantedMarkTest, AMarkOfAnotherMemberNeverMakesTheFileAnythingButItself) {
  struct Case {
    const char* what;
    std::function<void()> plant;  // the journal the mark names, and the way to it
    std::string journal;          // its path in shared
  };
  const Case cases[] = {
      {"the user's journal of another file with the same contents",
       [] {
         WriteFile("shared/OTHER.DAT", Database);
         ASSERT_EQ(::chown("shared/OTHER.DAT", testing::Nobody, testing::Nobody), 0);
         WriteUsersJournal("shared/.OTHER.DAT.journal", "shared/OTHER.DAT");
       },
       ".OTHER.DAT.journal"},
      {"the user's journal of this file, reached through the member's link",
       [] {
         fs::create_directory("shared/own");
         ASSERT_EQ(::chown("shared/own", testing::Nobody, testing::Nobody), 0);
         WriteUsersJournal("shared/own/.GROCERS.DTA.journal", "shared/GROCERS.DTA");
         ASSERT_EQ(testing::InChild([] { return ::symlink("own", "shared/via"); }, Member), 0);
       },
       "via/.GROCERS.DTA.journal"},
      {"the member's journal of this file",
       [] {
         ASSERT_EQ(testing::InChild(
                       [] {
                         WriteFile("shared/.GROCERS.DTA.journal",
                                   JournalFor("shared/GROCERS.DTA", Database, Attackers));
                         return 0;
                       },
                       Member),
                   0);
         ASSERT_EQ(::rename("shared/.GROCERS.DTA.journal", "shared/.MEMBER.journal"), 0);
       },
       ".MEMBER.journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    const std::string journal = ReadFile("shared/" + c.journal);
    const std::string mark =
        RewriteMarkerText({Attackers.size(), ChecksumOf(Attackers),
                           (fs::current_path() / "shared" / c.journal).string()});
    ASSERT_EQ(testing::InChild(
                  [&mark] {
                    const FileDescriptor file(::open("shared/GROCERS.DTA", O_RDWR | O_CLOEXEC));
                    return SetFileAttribute(file.Get(), RewriteMarkerAttribute, mark);
                  },
                  Member),
              0);
    EXPECT_EQ(TextFromChild(
                  [] {
                    const auto loaded = testing::LoadLines("GROCERS.DTA");
                    std::string text = NoticesText(TakeJournalNotices());
                    if (!loaded) return text + "not found";
                    text += loaded->lines == testing::LinesOf(Database) ? "read as it is, "
                                                                        : "read otherwise, ";
                    text += loaded->version.checksum ? "proven, " : "unproven, ";
                    const SaveOutcome outcome =
                        testing::Save("GROCERS.DTA", MilkAt399(), loaded->version);
                    return text + (outcome == SaveOutcome::Saved ? "saved" : "not saved");
                  },
                  Victim, "shared"),
              "changed while read GROCERS.DTA of GROCERS.DTA\nread as it is, unproven, not saved");
    EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), Database);
    EXPECT_EQ(ReadFile("shared/" + c.journal), journal);
    EXPECT_EQ(MarkOn("shared/GROCERS.DTA"), mark);
  }
  EXPECT_EQ(ReadFile("shared/OTHER.DAT"), Database);
}

TEST_P(PlantedMarkTest, TheOwnersRewriteCutOffInTheSharedFolderIsCompletedThroughTheUsersName) {
  const std::string next = WithEggs();
  CutOffMembersSave(next);
  ASSERT_NE(ReadFile("mine/GROCERS.DTA"), next);
  const bool sticky = GetParam() == SharedFolderKind::Sticky;
  const std::string journal = (fs::current_path() / "shared/.GROCERS.DTA.journal").string();
  EXPECT_EQ(
      TextFromChild(
          [&next] {
            const auto loaded = testing::LoadLines("GROCERS.DTA");
            return NoticesText(TakeJournalNotices()) +
                   (loaded && loaded->lines == testing::LinesOf(next) && loaded->version.checksum
                        ? "completed"
                        : "not completed");
          },
          Victim, "mine"),
      (sticky ? "not removed " + journal + " of GROCERS.DTA\n" : std::string()) + "completed");
  EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), next);
  EXPECT_EQ(MarkOn("shared/GROCERS.DTA"), "");
  // In a sticky folder the user may not remove the member's journal: it stays, spent.
  EXPECT_EQ(fs::exists("shared/.GROCERS.DTA.journal"), sticky);
}

// The file's lock held by the member beyond the wait: the rewrite cannot be completed,
// and the read through the user's name is the journal's new contents, proven, as a read
// through the shared name is; nothing is saved over the file as it is.
TEST_P(PlantedMarkTest, WithTheFilesLockHeldByTheMemberTheOtherNameReadsTheNewContents) {
  const std::string next = WithEggs();
  CutOffMembersSave(next);
  const std::string torn = ReadFile("mine/GROCERS.DTA");
  ASSERT_NE(torn, next);
  const testing::ForeignLock lock("shared/GROCERS.DTA", LOCK_SH, Member);
  EXPECT_EQ(TextFromChild(
                [&next] {
                  SetSaveLockPatience(std::chrono::milliseconds(200));
                  const auto loaded = testing::LoadLines("GROCERS.DTA");
                  std::string text = NoticesText(TakeJournalNotices());
                  if (!loaded) return text + "not found";
                  text += loaded->lines == testing::LinesOf(next) ? "the new contents, "
                                                                  : "not the new contents, ";
                  const SaveOutcome outcome =
                      testing::Save("GROCERS.DTA", MilkAt399(), loaded->version);
                  return text + (outcome == SaveOutcome::Saved ? "saved" : "not saved");
                },
                Victim, "mine"),
            "the new contents, not saved");
  EXPECT_EQ(ReadFile("mine/GROCERS.DTA"), torn);
  EXPECT_NE(MarkOn("mine/GROCERS.DTA"), "");
}

INSTANTIATE_TEST_SUITE_P(Folders, PlantedMarkTest,
                         ::testing::Values(SharedFolderKind::Sticky, SharedFolderKind::Group),
                         [](const auto& info) {
                           return info.param == SharedFolderKind::Sticky ? "Sticky" : "Group";
                         });

// As the program shows it: the listing of the file as it is, after the notice.
class PlantedJournalRun : public testing::HeadlessFixture {};

TEST_F(PlantedJournalRun, TheListingShowsTheFileAsItIsAfterTheNotice) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to give the journal to another user";
  WriteFile("GROCERS.DTA", Database);
  WriteFile(".GROCERS.DTA.journal", JournalFor("GROCERS.DTA", Database, Attackers));
  ASSERT_EQ(::chown(".GROCERS.DTA.journal", testing::Neighbour, testing::Neighbour), 0);
  EXPECT_EQ(RunProgramFromMenu("8s<@notice><Enter><@listing><Enter>0"), 0);
  EXPECT_TRUE(testing::ScreenMatches(ScreenAt("notice"), testing::Rows(R"(









                   <<ERROR>> A journal of GROCERS.DTA was set aside

                   It is no unfinished save of the file, which was used as it is

                   Its name is now .GROCERS.DTA.journal.unusable









                        Hit ENTER to continue...)")));
  const auto listing = ScreenAt("listing");
  EXPECT_EQ(std::vector<std::string>(listing.begin() + 1, listing.begin() + 4),
            (std::vector<std::string>{
                "      ║     1.  Bakery                 Bagels, 6 ct            2.99    ║",
                "      ║     2.  Dairy                  Milk, 1 gal             3.59    ║",
                "      ║                                                                ║"}));
  EXPECT_EQ(ReadFile("GROCERS.DTA"), Database);
}

}  // namespace
}  // namespace grocer
