// A save expects the file as its last load found it: what another copy of the program
// saved meanwhile is never undone, what this copy's user typed is kept beside it, and
// the user is told where.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data_file.h"
#include "error_screen.h"
#include "errors.h"
#include "list_file.h"
#include "scenario.h"
#include "tables.h"
#include "text_reader.h"
#ifndef _WIN32
#include "atomic_writer.h"
#include "unprivileged.h"
#endif

namespace grocer {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::Rows;
using testing::ScreenMatches;
using testing::WriteFile;

const std::string MilkLine = "Dairy               Milk, 1 gal          2.4900000000E+00\r\n";
const std::string BreadLine = "Bakery              Whole Wheat Bread    1.2900000000E+00\r\n";

class SaveConflictTest : public testing::HeadlessFixture {
 protected:
  SaveConflictTest() { Program.ListFileName = "10-14-87.DAT"; }

  static LoadOutcome LoadList() { return LoadListFile(Program.ListFileName).Outcome; }
};

TEST_F(SaveConflictTest, ADatabaseChangedSinceItWasLoadedIsKeptBesideIt) {
  WriteFile("GROCERS.DTA", BreadLine);
  ASSERT_EQ(LoadDataFile(), LoadOutcome::Loaded);
  WriteFile("GROCERS.DTA", BreadLine + MilkLine);  // another copy saves
  SaveResult result = SaveDataFile();
  EXPECT_EQ(result.Outcome, SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(result.KeptName, "GROCERS.K01");
  EXPECT_EQ(ReadFile("GROCERS.DTA"), BreadLine + MilkLine);
  EXPECT_EQ(ReadFile("GROCERS.K01"), BreadLine);
  // Still not the version loaded: a second try keeps a second copy, the first stays.
  Program.ItemTable[1].UnitPrice = 1.39;
  result = SaveDataFile();
  EXPECT_EQ(result.KeptName, "GROCERS.K02");
  EXPECT_EQ(ReadFile("GROCERS.K01"), BreadLine);
  EXPECT_EQ(ReadFile("GROCERS.K02"), DataLine(Program.ItemTable[1]));
  EXPECT_EQ(testing::DirectoryNames(),
            (std::vector<std::string>{"GROCERS.DTA", "GROCERS.K01", "GROCERS.K02"}));

  ASSERT_EQ(LoadDataFile(), LoadOutcome::Loaded);
  result = SaveDataFile([](int i) { return i == 1; });
  EXPECT_EQ(result.Outcome, SaveOutcome::Saved);
  EXPECT_EQ(result.KeptName, "");
  EXPECT_EQ(ReadFile("GROCERS.DTA"), MilkLine);
  EXPECT_EQ(SaveDataFile().Outcome, SaveOutcome::Saved) << "its own save is the version it expects";
}

TEST_F(SaveConflictTest, AMissingFileThatAppearedMeanwhileIsNotSavedOver) {
  ASSERT_EQ(LoadDataFile(), LoadOutcome::NotFound);
  WriteFile("GROCERS.DTA", BreadLine);
  Program.ItemTable[1] = {PadName("Dairy"), PadName("Milk, 1 gal"), 2.49, ""};
  Program.ItemCount = 1;
  EXPECT_EQ(SaveDataFile().KeptName, "GROCERS.K01");
  EXPECT_EQ(ReadFile("GROCERS.DTA"), BreadLine);
  EXPECT_EQ(ReadFile("GROCERS.K01"), MilkLine);
}

TEST_F(SaveConflictTest, AListChangedSinceItWasLoadedIsKeptBesideIt) {
  const std::vector<ListLineRecord> lines = {{PadName("Dairy"), PadName("Eggs"), 2.0, 1.0}};
  WriteFile("10-14-87.DAT", "");
  ASSERT_EQ(LoadList(), LoadOutcome::Loaded);
  const std::string saved = ListLine({PadName("Bakery"), PadName("Bread"), 1.0, 3.0});
  WriteFile("10-14-87.DAT", saved);
  const SaveResult result = SaveListFile(lines);
  EXPECT_EQ(result.Outcome, SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(result.KeptName, "10-14-87.K01");
  EXPECT_EQ(ReadFile("10-14-87.DAT"), saved);
  EXPECT_EQ(ReadFile("10-14-87.K01"), ListLine(lines[0]));
  ASSERT_EQ(LoadList(), LoadOutcome::Loaded);
  EXPECT_EQ(SaveListFile(lines).Outcome, SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("10-14-87.DAT"), ListLine(lines[0]));
  EXPECT_EQ(ReadFile("10-14-87.K01"), ListLine(lines[0])) << "the kept copy stays";
}

// A kept copy only ever creates a new file: whatever already has a name, a link above
// all, is passed over and left as it is.
TEST_F(SaveConflictTest, AKeptCopyTakesTheFirstNameNothingHas) {
  WriteFile("notes.txt", "mine\r\n");
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"a file", [] { WriteFile("GROCERS.K01", "earlier copy\r\n"); }},
#ifndef _WIN32  // links are for administrators on Windows
      {"a link to a file", [] { fs::create_symlink("notes.txt", "GROCERS.K01"); }},
      {"a link to nothing", [] { fs::create_symlink("made-through-a-link", "GROCERS.K01"); }},
#endif
      {"a folder", [] { fs::create_directory("GROCERS.K01"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("GROCERS.DTA", BreadLine);
    ASSERT_EQ(LoadDataFile(), LoadOutcome::Loaded);
    c.make();
    const auto before = fs::symlink_status("GROCERS.K01").type();
    const std::string earlier = fs::is_regular_file("GROCERS.K01") ? ReadFile("GROCERS.K01") : "";
    WriteFile("GROCERS.DTA", MilkLine);
    EXPECT_EQ(SaveDataFile().KeptName, "GROCERS.K02");
    EXPECT_EQ(ReadFile("GROCERS.K02"), BreadLine);
    EXPECT_EQ(fs::symlink_status("GROCERS.K01").type(), before);
    if (!earlier.empty()) {
      EXPECT_EQ(ReadFile("GROCERS.K01"), earlier);
    }
    EXPECT_EQ(ReadFile("notes.txt"), "mine\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("made-through-a-link")));
    fs::remove_all("GROCERS.K01");
    fs::remove("GROCERS.K02");
  }
}

// The user's home (HOME, USERPROFILE on Windows) set to a folder for as long as the
// object lives.
class HomeFor {
 public:
  explicit HomeFor(const std::string& folder) {
    const char* was = std::getenv(Variable);
    if (was != nullptr) was_ = was;
    Set(folder);
  }
  ~HomeFor() { Set(was_); }
  HomeFor(const HomeFor&) = delete;
  HomeFor& operator=(const HomeFor&) = delete;

 private:
#ifdef _WIN32
  static constexpr const char* Variable = "USERPROFILE";
  static void Set(const std::string& value) {
    ::_putenv_s(Variable, value.c_str());
  }
#else
  static constexpr const char* Variable = "HOME";
  static void Set(const std::string& value) {
    ::setenv(Variable, value.c_str(), 1);
  }
#endif
  std::string was_;
};

// Every name beside the file taken: the user's version goes to their home, and only
// with no home either is nothing written.
TEST_F(SaveConflictTest, WithEveryNameTakenBesideTheCopyGoesHomeAndTheUserIsTold) {
  const std::string home = (fs::current_path() / "home").string();
  fs::create_directory("home");
  const HomeFor testHome(home);
  WriteFile("GROCERS.DTA", BreadLine);
  ASSERT_EQ(LoadDataFile(), LoadOutcome::Loaded);
  for (int n = 1; n <= KeptCopyCount; ++n)
    WriteFile(KeptCopyName("GROCERS.DTA", n), std::to_string(n));
  WriteFile("GROCERS.DTA", MilkLine);
  const SaveResult result = SaveDataFile();
  EXPECT_EQ(result.Outcome, SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(result.KeptName, (fs::path(home) / "GROCERS.K01").string());
  EXPECT_TRUE(result.KeptInHome);
  EXPECT_EQ(ReadFile("home/GROCERS.K01"), BreadLine);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), MilkLine);
  EXPECT_EQ(ReadFile("GROCERS.K99"), "99");
  EXPECT_EQ(testing::DirectoryNames().size(), 2u + KeptCopyCount);

#ifndef _WIN32
  // A user with no home of their own (nobody's is /nonexistent): nothing is kept.
  if (testing::IsRoot()) {
    WriteFile("GROCERS.DTA", BreadLine);
    ASSERT_EQ(::chown("GROCERS.DTA", testing::Nobody, testing::NoGroup), 0);
    const int status = testing::RunUnprivileged([] {
      ::unsetenv("HOME");
      if (LoadDataFile() != LoadOutcome::Loaded) return 1;
      WriteFile("GROCERS.DTA", MilkLine);  // another copy saves, as root
      const SaveResult result = SaveDataFile();
      return result.Outcome == SaveOutcome::ChangedElsewhere && result.KeptName.empty() ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile("GROCERS.DTA"), MilkLine);
  }
#endif

  EXPECT_EQ(KeptCopyName("10-14-87.DAT", 1), "10-14-87.K01");
  EXPECT_EQ(KeptCopyName("1-2-87.DAT", 99), "1-2-87.K99");
}

#ifndef _WIN32  // file modes and another user: POSIX
// The database is a link into a folder the user may write, from one they may not: the
// kept copy cannot be made beside it, and the program ends with the error naming it,
// never in silence.
TEST_F(SaveConflictTest, AKeptCopyThatCannotBeWrittenIsTheRunTimeErrorNamingIt) {
  fs::create_directory("writable");
  fs::create_directory("read-only");
  WriteFile("writable/GROCERS.DTA", BreadLine);
  fs::create_symlink("../writable/GROCERS.DTA", "read-only/GROCERS.DTA");
  ASSERT_EQ(::chmod("writable", 0777), 0);
  ASSERT_EQ(::chmod("writable/GROCERS.DTA", 0666), 0);
  ASSERT_EQ(::chmod("read-only", 0555), 0);
  const int status = testing::RunUnprivileged([] {
    fs::current_path("read-only");
    LoadDataFile();
    WriteFile("GROCERS.DTA", MilkLine);  // another copy saves
    try {
      SaveDataFile();
    } catch (const RuntimeError& error) {
      return error.Message() == "Runtime error 005 at GROCERS.K01." ? 0 : 1;
    }
    return 2;
  });
  ::chmod("read-only", 0755);  // so that the scratch folder can go
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile("writable/GROCERS.DTA"), MilkLine);
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"read-only", "writable"}));
}
#endif

TEST_F(SaveConflictTest, TheUserIsToldAndNothingElseChanges) {
  struct Case {
    SaveOutcome outcome;
    const char* fileName;
    const char* keptName;
    std::string screen;
  };
  const Case cases[] = {
      {SaveOutcome::ChangedElsewhere, "GROCERS.DTA", "GROCERS.K01", R"(









                   <<ERROR>> File GROCERS.DTA was changed meanwhile

                   Someone else saved it since you began; theirs was kept

                   Your changes are saved beside it as GROCERS.K01









                        Hit ENTER to continue...)"},
      {SaveOutcome::ChangedElsewhere, "10-14-87.DAT", "", R"(









                   <<ERROR>> File 10-14-87.DAT was changed meanwhile

                   Someone else saved it since you began; theirs was kept

                   Yours could not be kept: no free name for a copy beside it









                        Hit ENTER to continue...)"},
  };
  for (const Case& c : cases) {
    SetKeys("x");
    Screen().Reset();
    Screen().Write("left over");
    ReportSaveOutcome(c.outcome, c.fileName, c.keptName);
    EXPECT_EQ(Platform().KeysLeft(), 0u);
    EXPECT_TRUE(ScreenMatches(ScreenRows(), Rows(c.screen)));
    EXPECT_EQ(Screen().At(22, 10).attr, 0x8B);  // blinking light cyan ERROR
  }
  const std::size_t keyReads = Platform().GridsAtKeys().size();
  ReportSaveOutcome(SaveOutcome::Saved, "GROCERS.DTA");
  EXPECT_EQ(Platform().GridsAtKeys().size(), keyReads)
      << "a save that went through waits for nothing";
}

// A save that found the folder busy is tried again as long as the user asks; Esc gives
// it up. An extended key is read whole, never taken for Esc.
TEST_F(SaveConflictTest, ABusySaveIsTriedAgainUntilTheUserGivesItUp) {
  struct Case {
    const char* what;
    const char* keys;
    std::vector<SaveOutcome> outcomes;  // of the tries, in turn
    int tries;
    const char* last;  // the message of the screen at the last key read
  };
  const std::string busy = "<<ERROR>> File 10-14-87.DAT is being saved elsewhere";
  const std::string changed = "<<ERROR>> File 10-14-87.DAT was changed meanwhile";
  const Case cases[] = {
      {"then saved", "<Enter>", {SaveOutcome::Busy, SaveOutcome::Saved}, 2, "busy"},
      {"twice, then changed",
       "<F1>x<Enter>",
       {SaveOutcome::Busy, SaveOutcome::Busy, SaveOutcome::ChangedElsewhere},
       3,
       "changed"},
      {"given up", "<Esc>", {SaveOutcome::Busy, SaveOutcome::Saved}, 1, "busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_ = HeadlessPlatform();
    SetKeys(c.keys);
    int tries = 0;
    SaveAndReport("10-14-87.DAT", [&] {
      const SaveOutcome outcome = c.outcomes[static_cast<std::size_t>(tries++)];
      return SaveResult{outcome, outcome == SaveOutcome::ChangedElsewhere ? "10-14-87.K01" : ""};
    });
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(Platform().KeysLeft(), 0u);
    const std::string last = c.last;
    const auto rows = testing::TrimmedRows(ScreenRowsText(Platform().GridsAtKeys().back()));
    EXPECT_EQ(rows.at(9).substr(19), last == "busy" ? busy : changed);
  }
  platform_ = HeadlessPlatform();
  SetKeys("<Esc>");
  SaveAndReport("10-14-87.DAT", [] { return SaveResult{SaveOutcome::Busy}; });
  EXPECT_TRUE(ScreenMatches(ScreenRows(), Rows(R"(









                   <<ERROR>> File 10-14-87.DAT is being saved elsewhere

                   Another copy of the program, or another process, holds it

                   ENTER tries again; ESC gives up your changes









                        Hit ENTER to continue...)")));
}

}  // namespace
}  // namespace grocer
