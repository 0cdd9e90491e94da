// Real processes racing on one file: a reader never sees half a rewrite, a save killed at
// any moment leaves the old or the new file (and the next read finishes what it
// committed), a same-size save in place by another member within one tick of the clock
// is still seen, and a signal that does not end the program does not end a wait for
// another copy's lock.
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's, not C++'s
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
using testing::StartChild;
using testing::WaitForChild;
using testing::WriteFile;

// A list of count lines, each naming its version, so that any mix of two shows.
std::string ListOf(char version, int count) {
  std::string bytes;
  char line[96];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%-20s%-20s%017d%017d%017d\r\n", "Version",
                  std::string(12, version).c_str(), i, i, i);
    bytes += line;
  }
  return bytes;
}

class SaveRaces : public ::testing::TestWithParam<bool> {
 protected:
  // Rewritten in place: A.DAT has a second name in another folder, whose journal and
  // folder lock are not A.DAT's; only the file's own lock is the same.
  void SetUp() override {
    WriteFile("A.DAT", First);
    fs::create_directory("other");
    if (InPlace()) fs::create_hard_link("A.DAT", "other/A.DAT");
  }
  void TearDown() override { ResetSaveHooks(); }
  static bool InPlace() { return GetParam(); }
  std::vector<std::string> Names() const {
    return InPlace() ? std::vector<std::string>{"A.DAT", "other/A.DAT"}
                     : std::vector<std::string>{"A.DAT"};
  }

  // Two versions of different lengths: a rewrite in place makes room, or cuts the file.
  const std::string First = ListOf('P', 180);
  const std::string Second = ListOf('Q', 120);
  testing::ScratchDirectory scratch_;
};

// Saves the two versions in turn until killed, with a pause after each when asked, for
// readers to come in between.
[[noreturn]] void SaveInTurns(const std::string& first, const std::string& second,
                              useconds_t pause = 0) {
  for (int i = 0;; ++i) {
    testing::Save("A.DAT", i % 2 == 0 ? second : first);
    if (pause > 0) ::usleep(pause);
  }
}

// Runs one reader per name of the file while another process saves the two versions in
// turn; each reader's exit code is expected to be 0.
template <typename Reader>
void ReadWhileSaving(const std::vector<std::string>& names, const std::string& first,
                     const std::string& second, Reader expectWhole) {
  const pid_t saver = StartChild([&]() -> int { SaveInTurns(first, second, 1000); });
  std::vector<pid_t> readers;
  for (const std::string& name : names)
    readers.push_back(StartChild([&] { return expectWhole(name); }));
  for (const pid_t reader : readers)
    EXPECT_EQ(WaitForChild(reader), 0);
  ::kill(saver, SIGKILL);
  WaitForChild(saver);
}

TEST_P(SaveRaces, AReaderOnlyEverSeesOneWholeVersion) {
  ReadWhileSaving(Names(), First, Second, [&](const std::string& name) {
    const auto first = testing::LinesOf(First);
    const auto second = testing::LinesOf(Second);
    int seenSecond = 0;
    for (int i = 0; i < 120; ++i) {
      const auto loaded = testing::LoadLines(name);
      if (!loaded) return 90;
      if (loaded->lines != first && loaded->lines != second) return 91;
      seenSecond += loaded->lines == second ? 1 : 0;
      ::usleep(500);  // as copies read, now and then: a stream of reads could hold the saves off
    }
    return seenSecond > 0 ? 0 : 92;  // the saves did run meanwhile
  });
}

// The same with readers that never wait for the file's lock (as when someone else holds
// it beyond the wait): what they read without it is still one whole version, through
// every name of the file.
TEST_P(SaveRaces, AReaderPastItsWaitOnlyEverSeesOneWholeVersion) {
  ReadWhileSaving(Names(), First, Second, [&](const std::string& name) {
    SetSaveLockPatience(std::chrono::milliseconds(0));
    const auto first = testing::LinesOf(First);
    const auto second = testing::LinesOf(Second);
    for (int i = 0; i < 60; ++i) {
      const auto loaded = testing::LoadLines(name);
      if (!loaded) return 90;
      if (loaded->lines != first && loaded->lines != second) return 91;
      ::usleep(500);
    }
    return 0;
  });
}

TEST_P(SaveRaces, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> microseconds(0, 4000);
  int seen[2] = {0, 0};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const pid_t saver = StartChild([&]() -> int { SaveInTurns(First, Second); });
    ::usleep(static_cast<useconds_t>(microseconds(random)));
    ::kill(saver, SIGKILL);
    WaitForChild(saver);
    // The next read completes a rewrite that was committed.
    ASSERT_TRUE(TextFileReader::Open("A.DAT"));
    const std::string now = ReadFile("A.DAT");
    ASSERT_TRUE(now == First || now == Second) << now.size() << " bytes";
    ++seen[now == Second ? 1 : 0];
    if (InPlace()) {
      ASSERT_EQ(ReadFile("other/A.DAT"), now);
    }
    EXPECT_EQ(TakeJournalNotices(), std::vector<JournalNotice>{});
    // What the killed save may leave is its own temporary, which the next save removes:
    // the new contents', or the copy's of the old ones for the backup.
    for (const std::string& name : testing::DirectoryNames()) {
      if (name.starts_with(".")) {
        ASSERT_TRUE(name == TemporaryName("A.DAT", ::geteuid()) ||
                    name == TemporaryName("A.BAK", ::geteuid()))
            << name;
      }
    }
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_EQ(testing::Save("A.DAT", First), SaveOutcome::Saved);
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT", "other"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveRaces, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "RewrittenInPlace" : "Renamed";
});

// A household's file in its group, saved in place by its owner and by another member,
// who may not set its time: the version still tells their saves apart.
class MembersSaveInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
    fs::permissions(scratch_.Path(), fs::perms(0755));
    testing::MakeSharedFolder("shared", testing::SharedFolderKind::Group);
    WriteFile("shared/A.DAT", "000000\r\n");
    fs::create_hard_link("shared/A.DAT", "shared/B.DAT");
    ::chown("shared/A.DAT", testing::Nobody, testing::SharedGroup);
    ::chmod("shared/A.DAT", 0664);
  }
  testing::ScratchDirectory scratch_;
};

TEST_F(MembersSaveInPlace, ASameSizeSaveWithinOneTickIsSeen) {
  const auto loaded = testing::LoadLines("shared/A.DAT");  // the owner's copy loads
  ASSERT_TRUE(loaded);
  EXPECT_EQ(
      testing::InChild(
          [] { return ::chdir("shared") == 0 ? testing::SaveStatus("B.DAT", "111111\r\n") : 90; },
          testing::Member),
      testing::SavedStatus);
  // The other member's save within the same tick: the same time, the same size.
  const struct timespec times[2] = {
      {0, UTIME_OMIT}, {loaded->version.modifiedSeconds, loaded->version.modifiedNanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "shared/A.DAT", times, 0), 0);
  const testing::LoadedFile& owners = *loaded;
  EXPECT_EQ(testing::InChild(
                [&] {
                  if (::chdir("shared") != 0) return 90;
                  return testing::SaveStatus("A.DAT", "222222\r\n", owners.version);
                },
                testing::Victim),
            testing::ChangedElsewhereStatus);
  EXPECT_EQ(ReadFile("shared/A.DAT"), "111111\r\n");
}

TEST_F(MembersSaveInPlace, TheOwnerAndAnotherMemberAddingInTurnNeverUndoEachOther) {
  const auto addOne = [](const std::string& name) {
    ::alarm(60);
    if (::chdir("shared") != 0) return 90;
    for (int done = 0; done < 60;) {
      const auto loaded = testing::LoadLines(name);
      if (!loaded || loaded->lines.empty()) return 91;
      char next[16];
      std::snprintf(next, sizeof next, "%06d\r\n", std::stoi(loaded->lines[0]) + 1);
      const SaveOutcome outcome = testing::Save(name, next, loaded->version);
      if (outcome == SaveOutcome::Busy) return testing::BusyStatus;
      if (outcome == SaveOutcome::Saved) ++done;
    }
    return 0;
  };
  const pid_t owner = StartChild([&] { return addOne("A.DAT"); }, testing::Victim);
  const pid_t member = StartChild([&] { return addOne("B.DAT"); }, testing::Member);
  EXPECT_EQ(WaitForChild(owner), 0);
  EXPECT_EQ(WaitForChild(member), 0);
  EXPECT_EQ(ReadFile("shared/A.DAT"), "000120\r\n");
  EXPECT_EQ(fs::hard_link_count("shared/A.DAT"), 2u);
}

void Ignore(int /*signal*/) {}

class LockWait : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile("A.DAT", "old\r\n"); }
  testing::ScratchDirectory scratch_;
};

// Resizes and continued stops, as the terminal sees them (handlers without SA_RESTART),
// come all through the wait; the wait goes on until the other copy lets go.
TEST_F(LockWait, SignalsThatDoNotEndTheProgramDoNotEndTheWait) {
  struct Case {
    const char* what;
    const char* locked;
    std::function<int()> wait;
  };
  const Case cases[] = {
      {"a save for the folder's lock", ".", [] { return testing::SaveStatus("A.DAT", "new\r\n"); }},
      {"a read for the file's lock", "A.DAT",
       [] {
         const auto loaded = testing::LoadLines("A.DAT");
         return loaded && !loaded->lines.empty() ? 0 : 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const testing::LockHolder other(c.locked, std::chrono::milliseconds(600));
    const pid_t waiter = StartChild([&] {
      struct sigaction action {};
      action.sa_handler = Ignore;
      sigemptyset(&action.sa_mask);
      for (const int signal : {SIGWINCH, SIGCONT})
        ::sigaction(signal, &action, nullptr);
      return c.wait();
    });
    for (int i = 0; i < 25; ++i) {
      ::kill(waiter, i % 2 == 0 ? SIGWINCH : SIGCONT);
      ::usleep(20000);
    }
    EXPECT_EQ(WaitForChild(waiter), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
  }
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
}

// A lock held longer than the reader waits (a copy stopped in its save, or anyone who
// may read the file) never ends the read: it goes on without the lock and reads the one
// whole version it can prove.
TEST_F(LockWait, AReaderThatWaitsLongerThanItsPatienceReadsWithoutTheLock) {
  const testing::LockHolder other("A.DAT", std::chrono::milliseconds(400));
  SetSaveLockPatience(std::chrono::milliseconds(50));
  EXPECT_EQ(testing::TextFromChild(
                [] {
                  const auto loaded = testing::LoadLines("A.DAT");
                  return loaded && loaded->version.checksum ? loaded->lines.at(0) : "";
                },
                std::nullopt),
            "old");
  ResetSaveHooks();
}

}  // namespace
}  // namespace grocer
