// What a save makes durable, and when: this program replaces fsync with one that notes
// what is synced and what the folder holds at that moment, then syncs for real. A test
// program of its own, so that no other test runs with the replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atomic_writer.h"
#include "save_support.h"
#include "scenario.h"
#include "text_reader.h"

namespace {

// One fsync: what was synced ("folder", "file A.DAT", "another file"), what A.DAT held
// and whether the journal was there.
std::vector<std::string>& Syncs() {
  static std::vector<std::string> syncs;
  return syncs;
}

std::string WhatIs(int fd) {
  struct stat info {};
  struct stat target {};
  if (::fstat(fd, &info) != 0) return "?";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (::stat("A.DAT", &target) == 0 && target.st_ino == info.st_ino) return "file A.DAT";
  return "another file";
}

}  // namespace

extern "C" int fsync(int fd) {
  const bool journal = std::filesystem::exists(".A.DAT.journal");
  Syncs().push_back(WhatIs(fd) + ", A.DAT: " + grocer::testing::ReadFile("A.DAT") +
                    (journal ? ", journal" : ""));
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace grocer {
namespace {

void SaveNew() {
  AtomicFileWriter file("A.DAT");
  file.Write("new");
  EXPECT_EQ(file.Commit(), SaveOutcome::Saved);
}

TEST(SaveSync, TheNewFileThenTheFolderAfterTheRename) {
  testing::ScratchDirectory dir;
  testing::WriteFile("A.DAT", "old");
  Syncs().clear();
  SaveNew();
  EXPECT_EQ(Syncs(), (std::vector<std::string>{"another file, A.DAT: old", "folder, A.DAT: new"}));
}

TEST(SaveSync, ARewriteInPlaceCommitsItsJournalFirst) {
  testing::ScratchDirectory dir;
  testing::WriteFile("A.DAT", "old");
  std::filesystem::create_hard_link("A.DAT", "B.DAT");
  Syncs().clear();
  SaveNew();
  EXPECT_EQ(Syncs(), (std::vector<std::string>{
                         "another file, A.DAT: old",         // the new contents
                         "another file, A.DAT: old",         // the backup's copy of the old
                         "folder, A.DAT: old, journal",      // the commit point
                         "file A.DAT, A.DAT: old, journal",  // its mark on the file
                         "file A.DAT, A.DAT: new, journal",  // the rewrite
                         "folder, A.DAT: new",               // the journal gone
                     }));
}

TEST(SaveSync, RecoveryCompletesTheRewriteDurably) {
  testing::ScratchDirectory dir;
  testing::WriteFile("A.DAT", "old");
  testing::WriteFile(".A.DAT.journal", testing::JournalFor("A.DAT", "old", "new"));
  testing::WriteFile("A.DAT", "nld");  // cut off after its first byte
  Syncs().clear();
  testing::CompleteCutOffSave("A.DAT");
  EXPECT_EQ(Syncs(),
            (std::vector<std::string>{"file A.DAT, A.DAT: new, journal", "folder, A.DAT: new"}));
}

}  // namespace
}  // namespace grocer
