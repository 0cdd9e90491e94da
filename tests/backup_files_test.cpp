// The backup on the real file system: on every save path it holds the replaced bytes
// beside the file replaced, with that file's mode; it never goes through a link nor over
// another user's entry; a save killed or failing at any step leaves a backup that is a
// whole earlier version or none.
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX's, not C++'s
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "atomic_save.h"
#include "atomic_writer.h"
#include "file_notices.h"
#include "save_support.h"
#include "scenario.h"
#include "text_reader.h"
#include "unprivileged.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Save;
using testing::WriteFile;

struct stat LinkStatOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(::lstat(name.c_str(), &info), 0) << name;
  return info;
}

class BackupFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::permissions(scratch_.Path(), fs::perms::all); }
  void TearDown() override { ResetSaveHooks(); }

  testing::ScratchDirectory scratch_;
};

struct PathCase {
  const char* what;
  std::function<void()> make;  // makes the file "old" and what leads to it
  const char* file;            // the file the save replaces
  const char* backup;          // beside it
};

// The file the user saves is A.DAT; through a link, the file it leads to is replaced and
// its backup goes beside it, under its name: there the old bytes are, and a hard link of
// them needs no copy. A file with a second name is rewritten in place, so its backup is
// a copy of the bytes it had.
TEST_F(BackupFilesTest, EverySavePathKeepsTheReplacedBytesBesideTheFileItReplaces) {
  const std::string absolute = (scratch_.Path() / "other" / "T.DAT").string();
  const PathCase cases[] = {
      {"renamed", [] { WriteFile("A.DAT", "old\r\n"); }, "A.DAT", "A.BAK"},
      {"through a relative link",
       [] {
         WriteFile("other/T.DAT", "old\r\n");
         fs::create_symlink("other/T.DAT", "A.DAT");
       },
       "other/T.DAT", "other/T.BAK"},
      {"through an absolute link",
       [&] {
         WriteFile("other/T.DAT", "old\r\n");
         fs::create_symlink(absolute, "A.DAT");
       },
       "other/T.DAT", "other/T.BAK"},
      {"in place, the file having a second name",
       [] {
         WriteFile("A.DAT", "old\r\n");
         fs::create_hard_link("A.DAT", "other/SECOND.DAT");
       },
       "A.DAT", "A.BAK"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("other");
    fs::remove("A.DAT");
    fs::remove("A.BAK");
    fs::create_directory("other");
    c.make();
    ASSERT_EQ(::chmod(c.file, 0600), 0);
    const struct stat before = LinkStatOf(c.file);
    EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
    EXPECT_EQ(ReadFile(c.file), "new\r\n");
    EXPECT_EQ(ReadFile(c.backup), "old\r\n");
    const struct stat backup = LinkStatOf(c.backup);
    EXPECT_TRUE(S_ISREG(backup.st_mode));
    EXPECT_EQ(backup.st_mode & 07777, 0600u) << "no more open than the file it was";
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_EQ(backup.st_uid, before.st_uid);
    EXPECT_EQ(backup.st_gid, before.st_gid);
    EXPECT_EQ(Save("A.DAT", "newer\r\n"), SaveOutcome::Saved);
    EXPECT_EQ(ReadFile(c.file), "newer\r\n");
    EXPECT_EQ(ReadFile(c.backup), "new\r\n") << "one generation";
    EXPECT_EQ(TakeBackupNotices(), std::vector<BackupNotice>{});
    const bool here = std::string(c.backup) == "A.BAK";
    EXPECT_EQ(testing::DirectoryNames("."),
              here ? (std::vector<std::string>{"A.BAK", "A.DAT", "other"})
                   : (std::vector<std::string>{"A.DAT", "other"}));
    if (!here) {
      EXPECT_EQ(testing::DirectoryNames("other"), (std::vector<std::string>{"T.BAK", "T.DAT"}));
    }
  }
}

// A save killed after it linked the old file as the backup and before it put the new one
// in place leaves the backup as a second name of the file: no second name of the user's,
// so the next save renames as ever, and the backup is the old file alone after it.
TEST_F(BackupFilesTest, TheBackupAsASecondNameOfTheFileIsNoReasonToRewriteInPlace) {
  WriteFile("A.DAT", "old\r\n");
  fs::create_hard_link("A.DAT", "A.BAK");
  const ino_t old = LinkStatOf("A.DAT").st_ino;
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(ReadFile("A.BAK"), "old\r\n");
  EXPECT_NE(LinkStatOf("A.DAT").st_ino, old) << "renamed into place";
  EXPECT_EQ(LinkStatOf("A.BAK").st_ino, old);
  EXPECT_EQ(LinkStatOf("A.BAK").st_nlink, 1u);
  EXPECT_EQ(testing::DirectoryNames("."), (std::vector<std::string>{"A.BAK", "A.DAT"}));
}

// The user's own link at the backup's name is not followed either: a backup is only ever
// a file beside the file.
TEST_F(BackupFilesTest, TheUsersOwnLinkAtTheBackupsNameIsLeftAlone) {
  WriteFile("A.DAT", "old\r\n");
  WriteFile("notes.txt", "notes\r\n");
  fs::create_symlink("notes.txt", "A.BAK");
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(Save("A.DAT", "newer\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "newer\r\n");
  EXPECT_EQ(ReadFile("notes.txt"), "notes\r\n");
  EXPECT_EQ(fs::read_symlink("A.BAK"), "notes.txt");
  EXPECT_EQ(testing::BackupNoticesText(TakeBackupNotices()), "link A.BAK of A.DAT\n")
      << "told once";
  EXPECT_EQ(testing::DirectoryNames("."),
            (std::vector<std::string>{"A.BAK", "A.DAT", "notes.txt"}));
}

struct Planted {
  const char* what;
  std::function<void(const std::string& name)> make;  // as the other member
  const char* notice;
};

class PlantedBackupTest : public BackupFilesTest,
                          public ::testing::WithParamInterface<testing::SharedFolderKind> {};

// The other member of the household puts something at the name of the user's backup in
// the folder they share; the user's saves go on without a backup, say why once, and
// leave it, and whatever it leads to, as it was.
TEST_P(PlantedBackupTest, WhatAnotherUserPutAtTheBackupsNameIsLeftAndTheSaveGoesOn) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
  const Planted planted[] = {
      {"a link to the user's notes",
       [](const std::string& name) { fs::create_symlink("notes.txt", name); }, "link"},
      {"a link to no file", [](const std::string& name) { fs::create_symlink("profile", name); },
       "link"},
      {"a folder", [](const std::string& name) { fs::create_directory(name); }, "not a file"},
      {"a named pipe", [](const std::string& name) { ::mkfifo(name.c_str(), 0666); }, "not a file"},
      {"a file anyone may write",
       [](const std::string& name) {
         WriteFile(name, "B's file\r\n");
         ::chmod(name.c_str(), 0666);
       },
       "another user's"},
  };
  ASSERT_EQ(::chmod(".", 0755), 0);
  testing::MakeSharedFolder("shared", GetParam());
  const fs::path dir = fs::absolute("shared");
  const auto in = [&dir](const char* name) { return (dir / name).string(); };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    for (const auto& entry : fs::directory_iterator(dir))
      fs::remove_all(entry.path());
    EXPECT_EQ(testing::MessageInChild(
                  [&] {
                    WriteFile("GROCERS.DTA", "old\r\n");
                    WriteFile("notes.txt", "A's notes\r\n");
                    ::chmod("notes.txt", 0666);
                  },
                  testing::Victim, dir.string()),
              "");
    EXPECT_EQ(
        testing::MessageInChild([&] { p.make("GROCERS.BAK"); }, testing::Member, dir.string()), "");
    const struct stat before = LinkStatOf(in("GROCERS.BAK"));
    const std::string notices = testing::TextFromChild(
        [] {
          for (const char* contents : {"new\r\n", "newer\r\n"})
            if (Save("GROCERS.DTA", contents) != SaveOutcome::Saved) return std::string("busy");
          return testing::BackupNoticesText(TakeBackupNotices());
        },
        testing::Victim, dir.string());
    EXPECT_EQ(notices, std::string(p.notice) + " GROCERS.BAK of GROCERS.DTA\n");
    EXPECT_EQ(ReadFile(in("GROCERS.DTA")), "newer\r\n");
    EXPECT_EQ(ReadFile(in("notes.txt")), "A's notes\r\n");
    const struct stat after = LinkStatOf(in("GROCERS.BAK"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, testing::Member.uid);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(ReadFile(in("GROCERS.BAK")), "B's file\r\n");
    }
    if (S_ISLNK(after.st_mode)) {
      EXPECT_FALSE(fs::exists(in("profile")));
    }
    EXPECT_EQ(testing::DirectoryNames(dir.string()),
              (std::vector<std::string>{"GROCERS.BAK", "GROCERS.DTA", "notes.txt"}));
  }
}

// A household's shared file in their group folder, saved by its members in turn: each
// backup is the version the save replaced, and each member may replace the backup the
// other made of it.
TEST_F(BackupFilesTest, MembersSavingAFileInTurnEachKeepItsBackup) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_EQ(::chmod(".", 0755), 0);
  testing::MakeSharedFolder("shared", testing::SharedFolderKind::Group);
  const std::string dir = fs::absolute("shared").string();
  EXPECT_EQ(testing::MessageInChild(
                [] {
                  WriteFile("GROCERS.DTA", "0\r\n");
                  ::chown("GROCERS.DTA", static_cast<uid_t>(-1), testing::SharedGroup);
                  ::chmod("GROCERS.DTA", 0660);
                },
                testing::Victim, dir),
            "");
  const testing::Identity* turns[] = {&testing::Member, &testing::Victim, &testing::Member,
                                      &testing::Victim};
  for (int turn = 1; turn <= 4; ++turn) {
    SCOPED_TRACE(turn);
    const std::string next = std::to_string(turn) + "\r\n";
    const std::string notices = testing::TextFromChild(
        [&] {
          if (Save("GROCERS.DTA", next) != SaveOutcome::Saved) return std::string("not saved");
          return testing::BackupNoticesText(TakeBackupNotices());
        },
        *turns[turn - 1], dir);
    EXPECT_EQ(notices, "");
    EXPECT_EQ(ReadFile(dir + "/GROCERS.DTA"), next);
    EXPECT_EQ(ReadFile(dir + "/GROCERS.BAK"), std::to_string(turn - 1) + "\r\n");
    const struct stat backup = LinkStatOf(dir + "/GROCERS.BAK");
    EXPECT_EQ(backup.st_gid, testing::SharedGroup);
    EXPECT_EQ(backup.st_mode & 0777, 0660u);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, PlantedBackupTest,
                         ::testing::Values(testing::SharedFolderKind::Sticky,
                                           testing::SharedFolderKind::Group),
                         [](const auto& info) {
                           return info.param == testing::SharedFolderKind::Sticky ? "Sticky"
                                                                                  : "Group";
                         });

// Three versions saved in turn: the one before a version is the one its save replaced.
std::string VersionOf(int version) {
  std::string bytes;
  char line[96];
  for (int i = 0; i < 120 + 30 * version; ++i) {
    std::snprintf(line, sizeof line, "%-20s%-20d%017d%017d%017d\r\n", "Version", version, i, i, i);
    bytes += line;
  }
  return bytes;
}

class KilledSaveBackupTest : public BackupFilesTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Rewritten in place: A.DAT has a second name in another folder.
  void SetUp() override {
    BackupFilesTest::SetUp();
    WriteFile("A.DAT", VersionOf(0));
    fs::create_directory("other");
    if (GetParam()) fs::create_hard_link("A.DAT", "other/A.DAT");
  }
  // Which version the bytes are, or -1.
  static int WhichVersion(const std::string& bytes) {
    for (int version = 0; version < 3; ++version)
      if (bytes == VersionOf(version)) return version;
    return -1;
  }
};

// Killed at any moment, a save leaves the file old or new and its backup either the
// version before the file's (the one the save replaced) or the file's own (a save killed
// before it put its file in place), whole, or none.
TEST_P(KilledSaveBackupTest, TheBackupIsAWholeEarlierVersionOrNone) {
  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> microseconds(0, 4000);
  int withBackup = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Each saver goes on with the version after the file's.
    const pid_t saver = testing::StartChild([]() -> int {
      for (int i = WhichVersion(ReadFile("A.DAT")) + 1;; ++i)
        Save("A.DAT", VersionOf(i % 3));
    });
    ::usleep(static_cast<useconds_t>(microseconds(random)));
    ::kill(saver, SIGKILL);
    testing::WaitForChild(saver);
    ASSERT_TRUE(TextFileReader::Open("A.DAT"));
    const int now = WhichVersion(ReadFile("A.DAT"));
    ASSERT_NE(now, -1);
    if (fs::exists(fs::symlink_status("A.BAK"))) {
      const int backup = WhichVersion(ReadFile("A.BAK"));
      ASSERT_TRUE(backup == (now + 2) % 3 || backup == now) << now << " " << backup;
      ++withBackup;
    }
    for (const std::string& name : testing::DirectoryNames(".")) {
      if (name.starts_with(".")) {
        ASSERT_TRUE(name == TemporaryName("A.DAT", ::geteuid()) ||
                    name == TemporaryName("A.BAK", ::geteuid()))
            << name;
      }
    }
  }
  EXPECT_GT(withBackup, 0);
  const std::string before = ReadFile("A.DAT");
  EXPECT_EQ(Save("A.DAT", VersionOf(0)), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.BAK"), before);
  EXPECT_EQ(testing::DirectoryNames("."), (std::vector<std::string>{"A.BAK", "A.DAT", "other"}));
  EXPECT_EQ(TakeBackupNotices(), std::vector<BackupNotice>{});
}

// A save that fails at a step leaves the old file and a backup that is a whole earlier
// version or none; a backup that cannot be made leaves none, and the save goes on.
TEST_P(KilledSaveBackupTest, ASaveFailingAtAStepLeavesAWholeEarlierBackupOrNone) {
  for (const SaveStep failing : {SaveStep::Create, SaveStep::Write, SaveStep::Flush,
                                 SaveStep::Close, SaveStep::Backup, SaveStep::Rename}) {
    SCOPED_TRACE(static_cast<int>(failing));
    ASSERT_EQ(Save("A.DAT", VersionOf(1)), SaveOutcome::Saved);
    ASSERT_EQ(Save("A.DAT", VersionOf(2)), SaveOutcome::Saved);
    ASSERT_EQ(ReadFile("A.BAK"), VersionOf(1));
    SetSaveFaultHook(
        [failing](SaveStep step, const std::string&) { return step == failing ? ENOSPC : 0; });
    const std::string message = testing::SaveMessage("A.DAT", VersionOf(0));
    SetSaveFaultHook({});
    if (failing == SaveStep::Backup) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(ReadFile("A.DAT"), VersionOf(0));
      EXPECT_FALSE(fs::exists(fs::symlink_status("A.BAK"))) << "no backup of an older version";
      EXPECT_EQ(testing::BackupNoticesText(TakeBackupNotices()), "not written A.BAK of A.DAT\n");
    } else {
      EXPECT_EQ(message, "Runtime error 101 at A.DAT.");
      EXPECT_EQ(ReadFile("A.DAT"), VersionOf(2));
      if (fs::exists(fs::symlink_status("A.BAK"))) {
        const int backup = WhichVersion(ReadFile("A.BAK"));
        EXPECT_TRUE(backup == 1 || backup == 2) << backup;
      }
    }
    EXPECT_EQ(TakeBackupNotices(), std::vector<BackupNotice>{});
    if (GetParam()) {
      EXPECT_EQ(ReadFile("other/A.DAT"), ReadFile("A.DAT"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, KilledSaveBackupTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "RewrittenInPlace" : "Renamed";
                         });

}  // namespace
}  // namespace grocer
