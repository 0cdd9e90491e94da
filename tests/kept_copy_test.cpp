// Two copies of the program at work on one file, through the whole program: the later
// save leaves the other copy's file as it was and keeps what this copy's user typed
// beside it, byte for byte, under the name its error screen gives; in a folder shared
// with other users, nothing they put at that name receives it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "list_scenario.h"
#include "scenario.h"
#include "screens.h"
#ifndef _WIN32
#include "save_support.h"
#include "unprivileged.h"
#endif

namespace grocer {
namespace {

namespace fs = std::filesystem;

using testing::DataFileBytes;
using testing::ListFileBytes;
using testing::ReadFile;
using testing::Rows;
using testing::ScreenMatches;
using testing::WriteFile;

const std::string ListName = "10-14-87.DAT";
const std::string Database =
    DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29}, {"Dairy", "Milk, 1 gal", 2.49}});
const std::string List =
    ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.29, 1}, {"Dairy", "Milk, 1 gal", 2.49, 2}});
// What the other copy saved meanwhile.
const std::string OtherDatabase = DataFileBytes({{"Produce", "Apples, 1 lb", 0.40}});
const std::string OtherList = ListFileBytes({{"Produce", "Apples, 1 lb", 0.40, 6}});

std::string ChangedMeanwhileScreen(const std::string& fileName, const std::string& keptName) {
  return R"(









                   <<ERROR>> File )" +
         fileName + R"( was changed meanwhile

                   Someone else saved it since you began; theirs was kept

                   Your changes are saved beside it as )" +
         keptName + R"(









                        Hit ENTER to continue...)";
}

class KeptCopyTest : public testing::HeadlessFixture {
 protected:
  void WriteFiles() {
    WriteFile("GROCERS.DTA", Database);
    WriteFile(ListName, List);
  }
};

TEST_F(KeptCopyTest, EverySavingOptionKeepsTheUsersVersionBesideTheOtherCopys) {
  struct Case {
    const char* what;
    std::string keys;  // from the main menu; the other copy saves at <@done>
    std::string file;
    std::string yours;  // what this copy would have saved
  };
  const Case cases[] = {
      {"option 1", "1<Down>3<@done><F1>", ListName,
       ListFileBytes({{"Dairy", "Milk, 1 gal", 2.49, 3}})},
      {"option 2", "2D<@done><F1>", ListName, ListFileBytes({{"Dairy", "Milk, 1 gal", 2.49, 2}})},
      {"option 3", "3<Enter><Del>4<@done><F1>", ListName,
       ListFileBytes(
           {{"Bakery", "Whole Wheat Bread", 1.29, 4}, {"Dairy", "Milk, 1 gal", 2.49, 2}})},
      {"option 5", "5<Enter><Enter>2<@done><F1>", "GROCERS.DTA",
       DataFileBytes({{"Bakery", "Whole Wheat Bread", 2.29}, {"Dairy", "Milk, 1 gal", 2.49}})},
      {"option 6", "6D<@done><F1>", "GROCERS.DTA", DataFileBytes({{"Dairy", "Milk, 1 gal", 2.49}})},
      {"option 7", "7<Enter>yDairy<Enter>Eggs, 1 dozen<Enter>1.89<F1><@done>n", "GROCERS.DTA",
       DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29},
                      {"Dairy", "Eggs, 1 dozen", 1.89},
                      {"Dairy", "Milk, 1 gal", 2.49}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : testing::DirectoryNames())
      fs::remove(name);
    WriteFiles();
    const std::string other = c.file == ListName ? OtherList : OtherDatabase;
    const std::string kept = c.file == ListName ? "10-14-87.K01" : "GROCERS.K01";
    platform_ = HeadlessPlatform();
    RunAtStep("done", [&c, &other] { WriteFile(c.file, other); });
    EXPECT_EQ(RunProgramFromMenu(c.keys + "<@report><Enter><@menu>0"), 0);
    EXPECT_EQ(ReadFile(c.file), other) << "the other copy's save stays";
    EXPECT_EQ(ReadFile(kept), c.yours);
    EXPECT_EQ(ReadFile(c.file == ListName ? "GROCERS.DTA" : ListName),
              c.file == ListName ? Database : List);
    std::vector<std::string> names = {ListName, "GROCERS.DTA", kept};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing::DirectoryNames(), names);
    EXPECT_TRUE(ScreenMatches(ScreenAt("report"), Rows(ChangedMeanwhileScreen(c.file, kept))));
    EXPECT_TRUE(ScreenMatches(ScreenAt("menu"), testing::MainMenuScreen()));
  }
}

// The kept copy is a list file of its own: renamed to a .DAT name, it is offered and
// shows the user's lines.
TEST_F(KeptCopyTest, AKeptListRenamedIsAList) {
  WriteFiles();
  RunAtStep("done", [] { WriteFile(ListName, OtherList); });
  EXPECT_EQ(RunProgramFromMenu("2D<@done><F1><Enter>0"), 0);
  fs::rename("10-14-87.K01", "10-15-87.DAT");
  platform_ = HeadlessPlatform();
  EXPECT_EQ(RunProgramWithKeys("<Down><Enter><Enter>4S<@shown><Enter>0"), 0);
  EXPECT_EQ(ScreenAt("shown")[1],
            "      ║     2   Milk, 1 gal          At  2.49  Each Totals    4.98     ║");
}

#ifndef _WIN32  // other users, file modes and links: POSIX
// Two users, A running the program and B another member of the household, in a folder
// both may write: a sticky one like /tmp, and a group folder. At the first three
// kept-copy names B has put a link to A's notes, a link to a file of A's that does not
// exist yet, and a file anyone may write; A's changes go to the fourth, and nothing of
// A's or B's is written or made.
TEST_F(KeptCopyTest, WhatAnotherUserPutAtTheNameNeverReceivesIt) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
  const testing::Identity& a = testing::Victim;
  const testing::Identity& b = testing::Member;
  ASSERT_EQ(::chmod(".", 0755), 0);
  for (const auto kind : {testing::SharedFolderKind::Sticky, testing::SharedFolderKind::Group}) {
    SCOPED_TRACE(testing::NameOf(kind));
    const std::string folder = kind == testing::SharedFolderKind::Sticky ? "sticky" : "group";
    testing::MakeSharedFolder(folder, kind);
    const fs::path dir = fs::absolute(folder);
    const auto in = [&dir](const char* name) { return (dir / name).string(); };
    EXPECT_EQ(testing::InChild(
                  [&] {
                    WriteFile(in("GROCERS.DTA"), Database);
                    WriteFile(in(ListName.c_str()), List);
                    WriteFile(in("notes.txt"), "A's notes\r\n");
                    return 0;
                  },
                  a),
              0);
    EXPECT_EQ(testing::InChild(
                  [&] {
                    fs::create_symlink(in("notes.txt"), in("GROCERS.K01"));
                    fs::create_symlink(in("profile"), in("GROCERS.K02"));
                    WriteFile(in("GROCERS.K03"), "B's file\r\n");
                    ::chmod(in("GROCERS.K03").c_str(), 0666);
                    return 0;
                  },
                  b),
              0);
    platform_ = HeadlessPlatform();
    RunAtStep("done", [] { WriteFile("GROCERS.DTA", OtherDatabase); });
    const int status = testing::InChild(
        [&] {
          fs::current_path(dir);
          const int code = RunProgramFromMenu("6D<@done><F1><@report><Enter>0");
          const bool told = ScreenMatches(
              ScreenAt("report"), Rows(ChangedMeanwhileScreen("GROCERS.DTA", "GROCERS.K04")));
          return code == 0 && told ? 0 : 1;
        },
        a);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(in("GROCERS.DTA")), OtherDatabase);
    EXPECT_EQ(ReadFile(in("GROCERS.K04")), DataFileBytes({{"Dairy", "Milk, 1 gal", 2.49}}));
    EXPECT_EQ(ReadFile(in("notes.txt")), "A's notes\r\n");
    EXPECT_FALSE(fs::exists(in("profile")));
    EXPECT_TRUE(fs::is_symlink(in("GROCERS.K01")));
    EXPECT_TRUE(fs::is_symlink(in("GROCERS.K02")));
    EXPECT_EQ(ReadFile(in("GROCERS.K03")), "B's file\r\n");
    struct stat kept {};
    ASSERT_EQ(::stat(in("GROCERS.K04").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_uid, a.uid) << "the kept copy is A's own";
  }
}
#endif

}  // namespace
}  // namespace grocer
