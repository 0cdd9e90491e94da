// Saves on the real file system keep what the user set up: symbolic and hard links,
// mode, owner and group, a file the user may not write; they clear what killed saves
// left, fail cleanly at a file-size limit, and never silently undo another copy's save.
// Where users matter the saves run in a child process as an unprivileged user.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's, not C++'s
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "atomic_save.h"
#include "atomic_writer.h"
#include "errors.h"
#include "file_notices.h"
#include "save_support.h"
#include "scenario.h"
#include "text_reader.h"
#include "unprivileged.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::BusyStatus;
using testing::ChangedElsewhereStatus;
using testing::Identity;
using testing::InChild;
using testing::IsRoot;
using testing::JournalFor;
using testing::Nobody;
using testing::NoGroup;
using testing::ReadFile;
using testing::Save;
using testing::SavedStatus;
using testing::SaveStatus;
using testing::SharedGroup;
using testing::StartChild;
using testing::Unprivileged;
using testing::WaitForChild;
using testing::WriteFile;

// Follows symbolic links, so for a link it describes the file at the end. A failed stat is noted
// as a test failure but does not stop the caller, which then gets a zeroed struct.
struct stat StatOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
  return info;
}

// Temporaries and journals both have names that start with a dot, so this finds whatever a save
// has in progress or left behind, and not the data files or the .BAK backups.
std::vector<std::string> HiddenNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : testing::DirectoryNames(folder))
    if (name.front() == '.') names.push_back(name);
  return names;
}

class SaveTest : public ::testing::Test {
 protected:
  // Some tests save in a child process as an unprivileged user, who must be able to create, rename
  // and remove names in a folder made by the user running the tests.
  void SetUp() override { fs::permissions(scratch_.Path(), fs::perms::all); }
  // Runs even when an ASSERT ends a test early, so a hook or a lock patience set in one test does
  // not carry over to the next.
  void TearDown() override { ResetSaveHooks(); }

  testing::ScratchDirectory scratch_;
};

// One layout of symbolic links. The links are made in the order given, and a link may be made
// before the name it points to exists.
struct LinkCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
  std::string target;                                      // where the chain ends
};

TEST_F(SaveTest, LinksStayAndTheirTargetIsSavedWithItsTemporaryBesideIt) {
  const std::string absolute = (scratch_.Path() / "other" / "T.DAT").string();
  const LinkCase cases[] = {
      {"relative", {{"A.DAT", "other/T.DAT"}}, "other/T.DAT"},
      {"absolute", {{"A.DAT", absolute}}, "other/T.DAT"},
      {"chain, each relative to its own folder",
       {{"A.DAT", "B.LNK"}, {"B.LNK", "other/C.LNK"}, {"other/C.LNK", "T.DAT"}},
       "other/T.DAT"},
      {"through a linked folder", {{"A.DAT", "far/T.DAT"}, {"far", "other"}}, "other/T.DAT"},
      {"back up a folder", {{"A.DAT", "other/../other/T.DAT"}}, "other/T.DAT"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the previous case's target, its backup and any link inside the folder, so each
    // case starts with an empty folder.
    fs::remove_all("other");
    fs::create_directory("other");
    for (const auto& [name, to] : c.links) {
      // Removes the link itself, not what it points to; a name that does not exist is no error.
      fs::remove(name);
      fs::create_symlink(to, name);
    }
    // Written under its own name rather than through A.DAT, so the starting state does not depend
    // on the links being right.
    WriteFile(c.target, "old\r\n");
    ::chmod(c.target.c_str(), 0640);
    std::vector<std::string> hiddenHere;
    std::vector<std::string> hiddenThere;
    // Looks at both folders while the save is writing, the time when its temporary must exist. If
    // several writes happen, the names seen at the last one stay. Returning 0 lets the step go
    // ahead.
    SetSaveFaultHook([&](SaveStep step, const std::string&) {
      if (step == SaveStep::Write) {
        hiddenHere = HiddenNamesIn(".");
        hiddenThere = HiddenNamesIn("other");
      }
      return 0;
    });
    EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
    // The hook refers to variables of this round of the loop, so it must be gone before they are.
    SetSaveFaultHook({});

    for (const auto& [name, to] : c.links) {
      // A rename onto A.DAT itself would have put a regular file in the link's place; an ASSERT,
      // because read_symlink throws on anything but a link.
      ASSERT_TRUE(fs::is_symlink(name)) << name;
      EXPECT_EQ(fs::read_symlink(name), to);
    }
    EXPECT_EQ(ReadFile(c.target), "new\r\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
    EXPECT_EQ(StatOf(c.target).st_mode & 07777, 0640u);
    EXPECT_EQ(hiddenHere, std::vector<std::string>{});
    // The temporary is named after the target, not the link, and lies in the target's folder: a
    // rename works only within one file system, and a link may lead to another.
    EXPECT_EQ(hiddenThere, std::vector<std::string>{TemporaryName("T.DAT", ::geteuid())});
    EXPECT_EQ(HiddenNamesIn("other"), std::vector<std::string>{});
  }
}

TEST_F(SaveTest, ANewFileGetsTheUsualPermissions) {
  // The mask belongs to the whole process, so the old one is put back right after the save. With
  // 022, the usual 0666 becomes 0644.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(Save("NEW.DAT", "new\r\n"), SaveOutcome::Saved);
  ::umask(mask);
  EXPECT_EQ(ReadFile("NEW.DAT"), "new\r\n");
  EXPECT_EQ(StatOf("NEW.DAT").st_mode & 07777, 0644u);
  // With no old file there is nothing to back up, so no NEW.BAK appears.
  EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"NEW.DAT"});
}

// A link whose target does not exist gives an error: neither the target is created nor the link
// replaced by a file.
TEST_F(SaveTest, NoFileIsCreatedThroughALink) {
  fs::create_directory("other");
  fs::create_symlink("other/NEW.DAT", "A.DAT");
  EXPECT_EQ(testing::SaveMessage("A.DAT", "new\r\n"),
            "Runtime error 005 at A.DAT (link to no file).");
  EXPECT_EQ(testing::DirectoryNames("other"), std::vector<std::string>{});
  EXPECT_EQ(fs::read_symlink("A.DAT"), "other/NEW.DAT");
  EXPECT_EQ(HiddenNamesIn("."), std::vector<std::string>{});
}

TEST_F(SaveTest, LinkLoopIsRuntimeError3) {
  // The shortest loop, a link to itself, and one that takes two steps to come back to its start.
  const std::vector<std::pair<std::string, std::string>> loops[] = {
      {{"A.DAT", "A.DAT"}},
      {{"A.DAT", "B.LNK"}, {"B.LNK", "A.DAT"}},
  };
  for (const auto& links : loops) {
    SCOPED_TRACE(links.size());
    for (const auto& [name, to] : links) {
      fs::remove(name);
      fs::create_symlink(to, name);
    }
    try {
      Save("A.DAT", "new\r\n");
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Message(), "Runtime error 003 at A.DAT.");
    }
    // Both the error and the untouched links matter: a save that gave up following and renamed
    // onto A.DAT would break the loop but lose the user's link.
    for (const auto& [name, to] : links)
      EXPECT_EQ(fs::read_symlink(name), to);
    EXPECT_EQ(HiddenNamesIn("."), std::vector<std::string>{});
  }
}

// A folder, a pipe and a link to a pipe. The kind of file has to be found out without opening it
// for writing, since that would block on a pipe with no reader.
TEST_F(SaveTest, WhatIsNotARegularFileIsRefusedAtOnce) {
  const std::function<void()> makers[] = {
      [] { fs::create_directory("A.DAT"); },
      [] { ::mkfifo("A.DAT", 0666); },  // nothing reads it: opening it would wait forever
      [] {
        ::mkfifo("P.DAT", 0666);
        fs::create_symlink("P.DAT", "A.DAT");
      },
  };
  for (const auto& make : makers) {
    // Works for the folder, the pipe and the link alike, and removes a link without following it.
    fs::remove_all("A.DAT");
    fs::remove_all("P.DAT");
    make();
    try {
      Save("A.DAT", "new\r\n");
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Message(), "Runtime error 005 at A.DAT.");
    }
    EXPECT_EQ(HiddenNamesIn("."), std::vector<std::string>{});
  }
}

// The folder is writable for everyone, so a rename could replace the file whatever its mode says.
// The refusal therefore has to come from the permissions of the file itself.
TEST_F(SaveTest, FileTheUserMayNotWriteIsRefusedAndLeftUntouched) {
  struct Case {
    const char* what;
    mode_t mode;
    bool ownedBySaver;
  };
  std::vector<Case> cases = {{"read-only for its owner", 0444, true}};
  // Only root can set up a file that belongs to someone other than the saver.
  if (IsRoot()) cases.push_back({"another user's, writable only for them", 0644, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("A.DAT");
    WriteFile("A.DAT", "old\r\n");
    // Under root the file was created as root's, so it is handed to the user the child runs as.
    // Without root it already belongs to the saver.
    if (IsRoot() && c.ownedBySaver) {
      ASSERT_EQ(::chown("A.DAT", Nobody, NoGroup), 0);
    }
    ::chmod("A.DAT", c.mode);
    // With the time set back, even a rewrite of the same bytes would show as a newer time below.
    const auto modified = testing::MakeFileOld("A.DAT");
    // Saves as an unprivileged user because root passes the permission checks that this case is
    // about. The exit code carries the result: the error's own code, 97 for the right kind of
    // error with the wrong text, 0 for no error.
    const int status = InChild(
        [] {
          try {
            Save("A.DAT", "new\r\n");
          } catch (const RuntimeError& error) {
            return error.Message() == "Runtime error 005 at A.DAT." ? error.Code() : 97;
          }
          return 0;
        },
        Unprivileged());
    EXPECT_EQ(status, 5);
    EXPECT_EQ(ReadFile("A.DAT"), "old\r\n");
    EXPECT_EQ(fs::last_write_time("A.DAT"), modified);
    EXPECT_EQ(StatOf("A.DAT").st_mode & 07777, c.mode);
    EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"A.DAT"});
  }
}

TEST_F(SaveTest, HardLinksStayOneFile) {
  WriteFile("A.DAT", "old contents\r\n");
  fs::create_hard_link("A.DAT", "B.DAT");
  ::chmod("A.DAT", 0640);
  // A rename would give A.DAT a new inode and leave B.DAT with the old contents. The same inode
  // and a link count of 2 show that the one shared file was rewritten.
  const ino_t inode = StatOf("A.DAT").st_ino;
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(ReadFile("B.DAT"), "new\r\n");
  EXPECT_EQ(StatOf("A.DAT").st_ino, inode);
  EXPECT_EQ(StatOf("B.DAT").st_ino, inode);
  EXPECT_EQ(StatOf("A.DAT").st_nlink, 2u);
  EXPECT_EQ(StatOf("A.DAT").st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile("A.BAK"), "old contents\r\n");
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT", "B.DAT"}));
}

// A rewrite in place that was cut off after its journal was committed: the file holds
// the start of the new contents and the end of the old ones.
constexpr std::string_view OldContents = "old contents, all of them\r\n";
// 14 bytes against 27 old ones, so completing the rewrite means cutting the file as well as
// writing over its start.
constexpr std::string_view NewContents = "new contents\r\n";

// Leaves A.DAT, and B.DAT with it, as "new contents, all of them" and a line end: 27 bytes that
// are neither version. The journal beside it holds what is needed to finish.
void LeaveInterruptedRewrite() {
  WriteFile("A.DAT", OldContents);
  fs::create_hard_link("A.DAT", "B.DAT");
  WriteFile(".A.DAT.journal", JournalFor("A.DAT", OldContents, NewContents));
  // Written through the open file, as the rewrite does.
  WriteFile("A.DAT", "new" + std::string(OldContents.substr(3)));
}

TEST_F(SaveTest, RecoveryCompletesAnInterruptedRewriteInPlace) {
  // Once by the file's own name and once through a link to it. The journal is named after A.DAT,
  // so the link has to be followed before the journal can be found.
  for (const std::string name : {"A.DAT", "L.DAT"}) {
    SCOPED_TRACE(name);
    for (const char* old : {"A.DAT", "B.DAT", "L.DAT"})
      fs::remove(old);
    LeaveInterruptedRewrite();
    fs::create_symlink("A.DAT", "L.DAT");
    const ino_t inode = StatOf("A.DAT").st_ino;
    testing::CompleteCutOffSave(name);
    EXPECT_EQ(ReadFile("A.DAT"), "new contents\r\n");
    EXPECT_EQ(ReadFile("B.DAT"), "new contents\r\n");
    EXPECT_EQ(StatOf("A.DAT").st_ino, inode);
    // The journal is gone once it is applied, and recovery makes no backup of the mixed contents.
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.DAT", "B.DAT", "L.DAT"}));
  }
}

// Comparing versions is stricter than comparing contents: a needless rewrite of the same bytes
// would give a new version, and a user's later save would be refused. A missing file is not
// created either.
TEST_F(SaveTest, RecoveryWithoutAJournalChangesNothing) {
  WriteFile("A.DAT", "contents\r\n");
  const FileVersion before = CurrentFileVersion("A.DAT");
  testing::CompleteCutOffSave("A.DAT");
  testing::CompleteCutOffSave("MISSING.DAT");
  EXPECT_EQ(CurrentFileVersion("A.DAT"), before);
  EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

TEST_F(SaveTest, ASaveCompletesAnInterruptedRewriteFirstAndSeesTheFileChanged) {
  LeaveInterruptedRewrite();
  // The version of the half-written file, taken without completing it. The save then finishes the
  // rewrite first, so the file no longer matches this version and "mine" is refused rather than
  // put over contents its user has not seen.
  const FileVersion loaded = testing::VersionAsItIs("A.DAT");
  EXPECT_EQ(Save("A.DAT", "mine\r\n", loaded), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), "new contents\r\n");
  EXPECT_EQ(ReadFile("B.DAT"), "new contents\r\n");
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.DAT", "B.DAT"}));
}

// The user may write the file and, the folder being open to all, could even delete the journal,
// but cannot read it. Recovery must then give up quietly and keep the journal for someone who can
// apply it.
TEST_F(SaveTest, AJournalTheUserCannotApplyIsLeftAlone) {
  LeaveInterruptedRewrite();
  ::chmod("A.DAT", 0666);
  ::chmod(".A.DAT.journal", 0);
  EXPECT_EQ(InChild(
                [] {
                  testing::CompleteCutOffSave("A.DAT");
                  return 0;
                },
                Unprivileged()),
            0);
  EXPECT_EQ(ReadFile("A.DAT"), "new" + std::string(OldContents.substr(3)));
  EXPECT_EQ(testing::DirectoryNames(),
            (std::vector<std::string>{".A.DAT.journal", "A.DAT", "B.DAT"}));
}

TEST_F(SaveTest, ModeOwnerAndGroupStay) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to give files to other users and groups";
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    std::vector<gid_t> saverGroups;
    uid_t ownerAfter;
    // Whether the inode stays. A new file can replace the old one only if the saver can give it
    // the old group, which takes membership of that group; otherwise the save rewrites in place.
    bool inPlace;
  };
  // In the second case the group is kept but the owner becomes the saver, since only root can give
  // a file to another user. In the fourth, the rewrite in place keeps root as owner.
  const Case cases[] = {
      {"the saver's file in a group they are in", Nobody, 0640, {SharedGroup}, Nobody, false},
      {"another user's file in the saver's group", 0, 0664, {SharedGroup}, Nobody, false},
      {"the saver's file in a group they left", Nobody, 0644, {}, Nobody, true},
      {"another user's file in a group the saver is not in", 0, 0666, {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("A.DAT");
    WriteFile("A.DAT", "old\r\n");
    ASSERT_EQ(::chown("A.DAT", c.owner, SharedGroup), 0);
    ASSERT_EQ(::chmod("A.DAT", c.mode), 0);
    // The old file still exists while a replacement is written, so the replacement cannot have
    // been given the same inode number.
    const ino_t inode = StatOf("A.DAT").st_ino;
    EXPECT_EQ(InChild([] { return SaveStatus("A.DAT", "new\r\n"); },
                      Identity{Nobody, NoGroup, c.saverGroups}),
              SavedStatus);
    const struct stat after = StatOf("A.DAT");
    EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
    EXPECT_EQ(after.st_gid, SharedGroup);
    EXPECT_EQ(after.st_uid, c.ownerAfter);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_ino == inode, c.inPlace);
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
  }
}

TEST_F(SaveTest, OnlyTheLeftoverOfTheUsersOwnKilledSaveGoes) {
  // The name depends on both the file and the effective user, which lets a save recognise its own
  // leftover without touching another user's save in progress.
  const std::string own = TemporaryName("GROCERS.DTA", ::geteuid());
  struct Entry {
    std::string name;
    bool removed;
  };
  // Apart from the first, each is a near miss: another ending, another user, another file, or the
  // right name with one character added at either end. Matching by prefix or by part of the name
  // would delete a user's file.
  const Entry entries[] = {
      {own, true},
      {".GROCERS.DTA.backup", false},
      {".GROCERS.DTA.2024v1", false},
      {".GROCERS.DTA.Ab12Cd", false},
      {TemporaryName("GROCERS.DTA", ::geteuid() + 1), false},  // another user's
      {TemporaryName("LIST.DAT", ::geteuid()), false},
      {own + "x", false},
      {"." + own, false},
  };
  WriteFile("GROCERS.DTA", "old\r\n");
  std::vector<std::string> kept = {"GROCERS.BAK", "GROCERS.DTA"};
  for (const Entry& e : entries) {
    WriteFile(e.name, "x");
    if (!e.removed) kept.push_back(e.name);
  }
  // DirectoryNames is compared as a whole list, so the order counts.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Save("GROCERS.DTA", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), "new\r\n");
  EXPECT_EQ(testing::DirectoryNames(), kept);
  for (const Entry& e : entries) {
    if (!e.removed) {
      EXPECT_EQ(ReadFile(e.name), "x") << e.name;
    }
  }
}

// The save must succeed although its usual temporary name is taken by something it may not remove.
// Writing through the link would damage GROCERS.DTA itself, and opening the pipe could wait
// forever.
TEST_F(SaveTest, WhatHasTheTemporaryNameButIsNotALeftoverStays) {
  const std::string own = TemporaryName("GROCERS.DTA", ::geteuid());
  std::vector<std::function<void()>> makers = {
      [&] { fs::create_directory(own); },
      [&] { fs::create_symlink("GROCERS.DTA", own); },
      [&] { ::mkfifo(own.c_str(), 0666); },
  };
  // Another user's file by that name, as one could put in a shared folder.
  if (IsRoot())
    makers.emplace_back([&] {
      // Same name and a regular file, so only its owner tells it from a leftover.
      WriteFile(own, "theirs\r\n");
      ASSERT_EQ(::chown(own.c_str(), testing::Neighbour, testing::Neighbour), 0);
    });
  for (const auto& make : makers) {
    fs::remove_all(own);
    WriteFile("GROCERS.DTA", "old\r\n");
    make();
    // Looks at the entry itself, so the link is seen as a link and not as the file it leads to.
    const auto before = fs::symlink_status(own).type();
    EXPECT_EQ(Save("GROCERS.DTA", "new\r\n"), SaveOutcome::Saved);
    EXPECT_EQ(ReadFile("GROCERS.DTA"), "new\r\n");
    EXPECT_EQ(fs::symlink_status(own).type(), before);
    // Whatever other name the save used for its temporary is gone too.
    EXPECT_EQ(testing::DirectoryNames(),
              (std::vector<std::string>{own, "GROCERS.BAK", "GROCERS.DTA"}));
  }
}

TEST_F(SaveTest, SizeLimitIsWriteError101WithTheOldFileKept) {
  const std::string old(3000, 'o');
  WriteFile("GROCERS.DTA", old);
  // In a child, because the limit and the ignored signal would otherwise stay for the tests that
  // follow.
  const int status = InChild([] {
    ::signal(SIGXFSZ, SIG_IGN);  // as the program does
    // With the signal ignored, a write is cut short at 2048 bytes and the next one fails with an
    // error instead of ending the process. The 10000 new bytes cannot fit, so the save fails
    // partway.
    const rlimit limit{2048, 2048};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      Save("GROCERS.DTA", std::string(10000, 'n'));
    } catch (const RuntimeError& error) {
      return error.Message() == "Runtime error 101 at GROCERS.DTA." ? error.Code() : 97;
    }
    return 0;
  });
  EXPECT_EQ(status, 101);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), old);
  EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"GROCERS.DTA"});
}

// The two ways a save puts a file in place: renamed, or rewritten in place.
class SaveEitherWay : public SaveTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    WriteFile("A.DAT", "0\r\n");
    // A second hard link is what makes a save rewrite in place; with a single name the file is
    // renamed into place.
    if (GetParam()) fs::create_hard_link("A.DAT", "B.DAT");
  }
  // The names after a save: the file's, its backup's.
  std::vector<std::string> Names() const {
    return GetParam() ? std::vector<std::string>{"A.BAK", "A.DAT", "B.DAT"}
                      : std::vector<std::string>{"A.BAK", "A.DAT"};
  }
};

TEST_P(SaveEitherWay, ChangedElsewhereWhenTheFileIsNoLongerTheOneLoaded) {
  // Stands for what a copy remembers from loading the file. The save after it names no version, so
  // it goes through and makes this one stale.
  const FileVersion loaded = CurrentFileVersion("A.DAT");
  EXPECT_TRUE(loaded.exists);
  EXPECT_EQ(Save("A.DAT", "1\r\n"), SaveOutcome::Saved);  // another copy's save
  EXPECT_EQ(Save("A.DAT", "mine\r\n", loaded), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), "1\r\n");
  EXPECT_EQ(testing::DirectoryNames(), Names());

  // The refusal is not lasting: with the version as it is now, the same file can be saved again.
  AtomicFileWriter file("A.DAT", CurrentFileVersion("A.DAT"));
  file.Write("2\r\n");
  EXPECT_EQ(file.Commit(), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "2\r\n");
  // A copy can go on to its next save with SavedVersion, without loading again, only if it matches
  // what is on disk.
  EXPECT_EQ(file.SavedVersion(), CurrentFileVersion("A.DAT"));
  EXPECT_EQ(testing::DirectoryNames(), Names());
}

TEST_P(SaveEitherWay, EverySaveGivesANewVersionEvenWithinOneClockTick) {
  std::vector<FileVersion> versions = {CurrentFileVersion("A.DAT")};
  // Each save writes 3 bytes, and the contents repeat after ten: save 10 writes the same "0" as
  // save 0. Size and contents can thus be equal, and the time too within one tick, yet the version
  // must differ.
  for (int i = 0; i < 20; ++i) {
    AtomicFileWriter file("A.DAT");
    file.Write(std::to_string(i % 10) + "\r\n");  // the same size every time
    ASSERT_EQ(file.Commit(), SaveOutcome::Saved);
    // Against all the earlier versions, not just the last, so that a version cannot come back
    // after a few saves.
    for (const FileVersion& earlier : versions)
      EXPECT_NE(file.SavedVersion(), earlier) << i;
    versions.push_back(file.SavedVersion());
  }
}

TEST_F(SaveTest, VersionOfAMissingFile) {
  const FileVersion none = CurrentFileVersion("NEW.DAT");
  // A file that does not exist has the default version. Passed to a save it means that the file
  // must still not exist, so the second save below is refused once the first has created it.
  EXPECT_EQ(none, FileVersion{});
  EXPECT_EQ(Save("NEW.DAT", "first\r\n", none), SaveOutcome::Saved);
  EXPECT_EQ(Save("NEW.DAT", "second\r\n", none), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("NEW.DAT"), "first\r\n");
}

TEST_F(SaveTest, BusyOnlyWhileAnotherCopyHoldsTheLockLongerThanTheSaveWaits) {
  WriteFile("A.DAT", "old\r\n");
  {
    // Holds the folder's lock for 400 ms. The first save waits 50 ms and gives up; the second may
    // wait 5 s and gets the lock after roughly 350 ms more. The check for at least 200 ms leaves
    // room for timing.
    const testing::LockHolder other(".", std::chrono::milliseconds(400));
    SetSaveLockPatience(std::chrono::milliseconds(50));
    EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Busy);
    EXPECT_EQ(ReadFile("A.DAT"), "old\r\n");
    // A save that gives up waiting leaves neither a temporary nor a backup.
    EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"A.DAT"});

    SetSaveLockPatience(std::chrono::seconds(5));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);  // once the other lets go
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  }
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
}

// One copy's edits: read the counter on the first line, save it plus one, load again
// when another copy saved in between. Large files, so that saves take a while.
int AddOneEachTime(const std::string& name, int times) {
  ::alarm(60);  // a hang ends the child, and fails the test
  // Counts only saves that went through. After ChangedElsewhere the loop loads the file again and
  // adds to the other copy's number, so no addition is dropped.
  for (int done = 0; done < times;) {
    const auto loaded = testing::LoadLines(name);
    if (!loaded || loaded->lines.empty()) return 91;
    // Ties the save to the version just read. Without it, two copies that both read 5 would both
    // save 6, and one addition would be lost.
    AtomicFileWriter file(name, loaded->version);
    file.Write(std::to_string(std::atoi(loaded->lines[0].c_str()) + 1) + "\r\n" +
               std::string(20000, 'x'));
    const SaveOutcome outcome = file.Commit();
    if (outcome == SaveOutcome::Busy) return BusyStatus;
    if (outcome == SaveOutcome::Saved) ++done;
  }
  return 0;
}

TEST_P(SaveEitherWay, TwoCopiesNeverLoseEachOthersSaves) {
  const int each = 40;
  const pid_t first = StartChild([&] { return AddOneEachTime("A.DAT", each); });
  const pid_t second = StartChild([&] { return AddOneEachTime("A.DAT", each); });
  EXPECT_EQ(WaitForChild(first), 0);
  EXPECT_EQ(WaitForChild(second), 0);
  // The counter starts at 0, so 40 saves by each copy must give 80; every lost save would leave it
  // one lower.
  EXPECT_EQ(std::atoi(ReadFile("A.DAT").c_str()), 2 * each);
  EXPECT_EQ(testing::DirectoryNames(), Names());
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveEitherWay, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "RewrittenInPlace" : "Renamed";
});

TEST_F(SaveTest, CreateEmptyFileCreatesOnlyWhereNothingHasTheName) {
  WriteFile("OLD.DAT", "keep\r\n");
  ::mkfifo("PIPE.DAT", 0666);  // opening it would wait for a writer
  // Creating a file through this link would make NOWHERE.DAT, which the list of names below would
  // show.
  fs::create_symlink("NOWHERE.DAT", "LINK.DAT");
  EXPECT_EQ(InChild([] {
              ::alarm(5);  // a wait on the pipe ends the child
              for (const char* name : {"NEW.DAT", "OLD.DAT", "PIPE.DAT", "LINK.DAT"})
                CreateEmptyFile(name);
              return 0;
            }),
            0);
  EXPECT_EQ(ReadFile("NEW.DAT"), "");
  EXPECT_EQ(ReadFile("OLD.DAT"), "keep\r\n");
  EXPECT_TRUE(fs::is_fifo("PIPE.DAT"));
  EXPECT_TRUE(fs::is_symlink("LINK.DAT"));
  EXPECT_EQ(testing::DirectoryNames(),
            (std::vector<std::string>{"LINK.DAT", "NEW.DAT", "OLD.DAT", "PIPE.DAT"}));
}

// A fault at each step of a rewrite in place: before the journal is committed, or while
// room is made, the old file stays and nothing is left; after it, the journal stays and
// the next read completes the new contents.
TEST_F(SaveTest, AFaultAtAnyStepOfARewriteInPlaceLeavesTheOldFileOrAJournalOfTheNew) {
  struct Case {
    SaveStep step;
    int osError;
    int code;
    // Whether the fault comes after the point from which the new contents win: the next read then
    // completes them, instead of finding the old ones.
    bool committed;
  };
  const Case cases[] = {
      {SaveStep::Create, ENOSPC, 101, false}, {SaveStep::Write, ENOSPC, 101, false},
      {SaveStep::Flush, EIO, 101, false},     {SaveStep::Close, EIO, 101, false},
      {SaveStep::Rename, EACCES, 5, false},   {SaveStep::MakeRoom, ENOSPC, 101, false},
      {SaveStep::Rewrite, EIO, 101, true},    {SaveStep::RemoveJournal, EACCES, 5, true},
  };
  const std::string old = "old\r\n";
  // 26 bytes against 5, so the file has to grow by 21 before it is rewritten. That gives the
  // MakeRoom fault a step to fail.
  const std::string next = "the new contents, longer\r\n";  // beyond the old end: room
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    // Also clears what a failed case may have left, so that an old journal or backup cannot affect
    // the next.
    for (const std::string& name : testing::DirectoryNames())
      fs::remove(name);
    WriteFile("A.DAT", old);
    fs::create_hard_link("A.DAT", "B.DAT");
    SetSaveFaultHook(
        [&c](SaveStep step, const std::string&) { return step == c.step ? c.osError : 0; });
    EXPECT_EQ(SaveStatus("A.DAT", next), c.code);
    // Off before the file is read below, so that the read can complete the save without meeting
    // the same fault.
    SetSaveFaultHook({});
    if (c.committed) {
      // The contents of A.DAT are not checked at this point: a failed Rewrite may leave them
      // unfinished, while at RemoveJournal they are already new. The journal is what must be there
      // in both cases.
      EXPECT_EQ(HiddenNamesIn("."), std::vector<std::string>{".A.DAT.journal"});
    } else {
      EXPECT_EQ(ReadFile("A.DAT"), old);
      EXPECT_EQ(HiddenNamesIn("."), std::vector<std::string>{});
    }
    const auto loaded = testing::LoadLines("A.DAT");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lines, testing::LinesOf(c.committed ? next : old));
    // Read directly under the other name, after LoadLines has done any recovery, to show that the
    // shared file itself was completed and not just the lines handed to the reader.
    EXPECT_EQ(ReadFile("B.DAT"), c.committed ? next : old);
    EXPECT_EQ(TakeJournalNotices(), std::vector<JournalNotice>{});
    // A committed save keeps the old file as its backup; one that left the file old, none.
    if (c.committed) {
      EXPECT_EQ(ReadFile("A.BAK"), old);
      EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT", "B.DAT"}));
    } else {
      EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.DAT", "B.DAT"}));
    }
  }
}

}  // namespace
}  // namespace grocer
