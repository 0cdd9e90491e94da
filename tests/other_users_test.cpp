// What another member of a household sharing the folder can do with the locks and the
// journals beside the user's files: annoy the user, never show them a torn file, end
// their session or cost them what they read. Two users, A (the victim) running the
// program and B (the member) holding real locks, in a sticky folder and in a group one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "directory.h"
#include "error_screen.h"
#include "errors.h"
#include "file_notices.h"
#include "file_save.h"
#include "journal_format.h"
#include "list_scenario.h"
#include "printer.h"
#include "save_support.h"
#include "scenario.h"
#include "screens.h"
#include "text_reader.h"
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

// A lock B takes: of what, and how (flock's LOCK_SH or LOCK_EX).
struct Lock {
  const char* what;
  const char* entry;
  int operation;
};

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

const std::string Database =
    DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29}, {"Dairy", "Milk, 1 gal", 2.49}});
const std::string List = testing::ListFileBytes(
    {{"Bakery", "Whole Wheat Bread", 1.29, 1}, {"Dairy", "Milk, 1 gal", 2.49, 2}});
// What A's option 6 saves after deleting the first item, and option 1 after a 3 typed
// for the second.
const std::string AsDeleted = DataFileBytes({{"Dairy", "Milk, 1 gal", 2.49}});
const std::string AsCreated = testing::ListFileBytes({{"Dairy", "Milk, 1 gal", 2.49, 3}});
const std::string OtherDatabase = DataFileBytes({{"Produce", "Apples, 1 lb", 0.40}});

// The rows 10, 12 and 14 of an error screen, from column 20.
std::string ErrorRows(const std::vector<std::string>& rows) {
  const auto at = [&rows](std::size_t row) {
    return row < rows.size() && rows[row].size() > 19 ? rows[row].substr(19) : std::string();
  };
  return at(9) + "\n" + at(11) + "\n" + at(13);
}

// Another process of B's that does something in the shared folder when A's program asks
// (a byte down a pipe) and says when it is done.
class MemberOnCall {
 public:
  explicit MemberOnCall(const std::function<int()>& act) {
    EXPECT_EQ(::pipe(ask_), 0);
    EXPECT_EQ(::pipe(done_), 0);
    pid_ = testing::StartChild(
        [this, act] {
          char byte = 0;
          if (::read(ask_[0], &byte, 1) != 1) return 1;
          const char result = act() == 0 ? 'y' : 'n';
          return ::write(done_[1], &result, 1) == 1 ? 0 : 1;
        },
        Member);
  }
  ~MemberOnCall() {
    for (const int fd : {ask_[0], ask_[1], done_[0], done_[1]})
      ::close(fd);
    testing::WaitForChild(pid_);
  }
  MemberOnCall(const MemberOnCall&) = delete;
  MemberOnCall& operator=(const MemberOnCall&) = delete;
  // From A's process: true once B has done it.
  bool Call() const {
    char byte = 'a';
    return ::write(ask_[1], &byte, 1) == 1 && ::read(done_[0], &byte, 1) == 1 && byte == 'y';
  }

 private:
  int ask_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Today's list, replaced while A types a new one (option 1): F1 writes nothing there,
// keeps what A typed beside it as 10-14-87.K01 and says so; the program goes on.
TEST_P(OtherUsersProgramTest, AListReplacedByWhatIsNoFileKeepsWhatWasTyped) {
  const bool sticky = GetParam() == SharedFolderKind::Sticky;
  struct Case {
    const char* what;
    bool byMember;  // B replaces it (only in the group folder may B remove A's list)
    std::function<int()> replace;
    fs::file_type left;
  };
  const Case cases[] = {
      {"a folder by A", false,
       [] { return fs::remove("10-14-87.DAT") && fs::create_directory("10-14-87.DAT") ? 0 : 1; },
       fs::file_type::directory},
      {"a pipe by A", false,
       [] { return fs::remove("10-14-87.DAT") ? ::mkfifo("10-14-87.DAT", 0666) : 1; },
       fs::file_type::fifo},
      {"B's link to A's notes", true,
       [] {
         return ::unlink("shared/10-14-87.DAT") == 0 ? ::symlink("notes.txt", "shared/10-14-87.DAT")
                                                     : 1;
       },
       fs::file_type::symlink},
  };
  const fs::path shared = fs::absolute("shared");
  for (const Case& c : cases) {
    if (c.byMember && sticky) continue;
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(shared))
      fs::remove_all(entry.path());
    ASSERT_EQ(testing::InChild(
                  [] {
                    WriteFile("shared/GROCERS.DTA", Database);
                    WriteFile("shared/10-14-87.DAT", List);
                    WriteFile("shared/notes.txt", "A's notes\r\n");
                    return ::chmod("shared/10-14-87.DAT", 0664);
                  },
                  Victim),
              0);
    const MemberOnCall member(c.byMember ? c.replace : [] { return 0; });
    platform_ = HeadlessPlatform();
    const std::string shown = TextFromChild(
        [&] {
          fs::current_path(shared);
          RunAtStep("done", [&] { c.byMember ? member.Call() : c.replace() == 0; });
          const int code = RunProgramFromMenu("1<Down>3<@done><F1><@report><Enter><@menu>0");
          const bool menu = testing::ScreenMatches(ScreenAt("menu"), testing::MainMenuScreen());
          return std::to_string(code) + (menu ? " menu\n" : " no menu\n") +
                 ErrorRows(ScreenAt("report"));
        },
        Victim, ".");
    if (!c.byMember) member.Call();
    EXPECT_EQ(shown,
              "0 menu\n"
              "<<ERROR>> File 10-14-87.DAT could not be saved\n"
              "It is not a plain file now, so nothing was written over it\n"
              "Your changes are saved beside it as 10-14-87.K01");
    EXPECT_EQ(ReadFile("shared/10-14-87.K01"), AsCreated);
    EXPECT_EQ(fs::symlink_status("shared/10-14-87.DAT").type(), c.left);
    EXPECT_EQ(ReadFile("shared/notes.txt"), "A's notes\r\n");
    EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), Database);
  }
}

// B has taken every kept-copy name beside the database with links to A's notes: a
// conflict keeps A's version in A's home, and the screen says where.
TEST_P(OtherUsersProgramTest, EveryKeptCopyNameTakenKeepsTheVersionAtHome) {
  const fs::path shared = fs::absolute("shared");
  const fs::path home = fs::absolute("home-a");
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), Victim.uid, Victim.gid), 0);
  ASSERT_EQ(testing::InChild(
                [] {
                  WriteFile("shared/GROCERS.DTA", Database);
                  WriteFile("shared/notes.txt", "A's notes\r\n");
                  return 0;
                },
                Victim),
            0);
  ASSERT_EQ(testing::InChild(
                [] {
                  int failed = 0;
                  for (int n = 1; n <= KeptCopyCount; ++n)
                    failed += ::symlink("notes.txt",
                                        ("shared/" + KeptCopyName("GROCERS.DTA", n)).c_str());
                  return failed;
                },
                Member),
            0);
  const std::string shown = TextFromChild(
      [&] {
        fs::current_path(shared);
        ::setenv("HOME", home.c_str(), 1);
        RunAtStep("done", [] { WriteFile("GROCERS.DTA", OtherDatabase); });
        const int code = RunProgramFromMenu("6D<@done><F1><@report><Enter>0");
        return std::to_string(code) + "\n" + ErrorRows(ScreenAt("report"));
      },
      Victim, ".");
  const std::string kept = (home / "GROCERS.K01").string();
  const std::string lead = "Your changes are saved as ";
  const std::string shownKept =
      lead.size() + kept.size() <= MaxErrorHintLength
          ? kept
          : "..." + kept.substr(kept.size() - (MaxErrorHintLength - lead.size() - 3));
  EXPECT_EQ(shown,
            "0\n<<ERROR>> File GROCERS.DTA was changed meanwhile\n"
            "Someone else saved it since you began; theirs was kept\n" +
                lead + shownKept);
  EXPECT_EQ(ReadFile(kept), AsDeleted);
  EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), OtherDatabase);
  EXPECT_EQ(ReadFile("shared/notes.txt"), "A's notes\r\n");
}

// B holds a lock that A's save needs (the folder's; the file's own, shared, where the
// file has a second link and is rewritten in place): A's version is kept before the
// screen asks, the screen says whose process holds the lock, and Esc leaves the copy.
TEST_P(OtherUsersProgramTest, ALockHeldByAnotherUserKeepsTheVersionBeforeAnythingElse) {
  const Lock locks[] = {
      {"flock -x on the folder", "shared", LOCK_EX},
      {"flock -s on a file with two links", "shared/GROCERS.DTA", LOCK_SH},
  };
  const fs::path shared = fs::absolute("shared");
  for (const Lock& lock : locks) {
    SCOPED_TRACE(lock.what);
    for (const auto& entry : fs::directory_iterator(shared))
      fs::remove_all(entry.path());
    ASSERT_EQ(testing::InChild(
                  [] {
                    WriteFile("shared/GROCERS.DTA", Database);
                    return ::link("shared/GROCERS.DTA", "shared/GROCERS.LNK");
                  },
                  Victim),
              0);
    const ForeignLock other(lock.entry, lock.operation, Member);
    platform_ = HeadlessPlatform();
    const std::string shown = TextFromChild(
        [&] {
          fs::current_path(shared);
          SetSaveLockPatience(std::chrono::milliseconds(50));
          const int code = RunProgramFromMenu("6D<F1><@busy><Enter><@again><Esc><@menu>0");
          const bool menu = testing::ScreenMatches(ScreenAt("menu"), testing::MainMenuScreen());
          return std::to_string(code) + (menu ? " menu\n" : " no menu\n") +
                 ErrorRows(ScreenAt("busy")) + "\n" + ErrorRows(ScreenAt("again"));
        },
        Victim, ".");
    // As the system tells it: B's process, which A may not look into further.
    const std::string busy =
        "<<ERROR>> File GROCERS.DTA is being saved elsewhere\n"
        "Held by a process of user number 65533 (" +
        std::to_string(other.Pid()) +
        ")\n"
        "ENTER tries again; ESC leaves yours in GROCERS.K01";
    EXPECT_EQ(shown, "0 menu\n" + busy + "\n" + busy) << "kept once, however often tried";
    EXPECT_EQ(ReadFile("shared/GROCERS.K01"), AsDeleted);
    EXPECT_FALSE(fs::exists("shared/GROCERS.K02"));
    EXPECT_EQ(ReadFile("shared/GROCERS.DTA"), Database);
  }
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
