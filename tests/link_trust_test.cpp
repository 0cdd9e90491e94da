// Links in a folder another user may write: a link of theirs is never followed, by a
// read, a save, the version a save expects or the printer's open, and no file is ever
// created through a link. Two unprivileged users share a sticky folder (as /tmp) or a
// household's group folder; the victim's own links and root's keep working.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "atomic_writer.h"
#include "link_trust.h"
#include "save_support.h"
#include "scenario.h"
#include "text_reader.h"
#include "unprivileged.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::Member;
using testing::MessageInChild;
using testing::ReadFile;
using testing::SharedFolderKind;
using testing::Victim;
using testing::WriteFile;

const std::string Untrusted = "Runtime error 005 at 12-31-26.DAT (another user's link).";

// What a program of the victim's does with a name: each way in which the program opens a
// file by a name the user typed or it made up.
struct Use {
  const char* what;
  std::function<void()> run;
};

const Use Uses[] = {
    {"save", [] { testing::Save("12-31-26.DAT", "Dairy               $(id>~/PWNED)\r\n"); }},
    {"read", [] { TextFileReader::Open("12-31-26.DAT"); }},
    {"the version a save expects", [] { CurrentFileVersion("12-31-26.DAT"); }},
    {"completing a cut-off save", [] { testing::CompleteCutOffSave("12-31-26.DAT"); }},
    {"the printer's open",
     [] {
       const int fd = OpenTrusted("12-31-26.DAT", O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
       if (fd >= 0) ::close(fd);
     }},
};

class PlantedLinkTest : public ::testing::TestWithParam<SharedFolderKind> {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "needs root to act as two users";
    fs::permissions(scratch_.Path(), fs::perms(0755));
    // The victim's home, theirs alone, with a file they keep.
    fs::create_directory("home");
    WriteFile("home/notes.txt", "my notes\r\n");
    ::chown("home", testing::Nobody, testing::NoGroup);
    ::chown("home/notes.txt", testing::Nobody, testing::NoGroup);
    ::chmod("home", 0700);
    testing::MakeSharedFolder("shared", GetParam());
  }
  // The other member makes a link in the shared folder.
  void PlantLink(const std::string& target, const std::string& name) {
    ASSERT_EQ(testing::InChild([&] { return ::symlink(target.c_str(), name.c_str()) == 0 ? 0 : 1; },
                               Member),
              0);
  }
  std::string Home(const std::string& name) const {
    return (scratch_.Path() / "home" / name).string();
  }

  testing::ScratchDirectory scratch_;
};

TEST_P(PlantedLinkTest, ALinkToAFileThatIsNotThereIsRefusedAndNothingIsCreated) {
  PlantLink(Home(".bash_login"), "shared/12-31-26.DAT");
  for (const Use& use : Uses) {
    SCOPED_TRACE(use.what);
    EXPECT_EQ(MessageInChild(use.run, Victim, "shared"), Untrusted);
    EXPECT_FALSE(fs::exists(fs::symlink_status("home/.bash_login")));
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"home", "shared"}));
  }
  // Nothing at the name, so nothing is created: what has the name is left as it is.
  EXPECT_EQ(MessageInChild([] { CreateEmptyFile("12-31-26.DAT"); }, Victim, "shared"), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status("home/.bash_login")));
  EXPECT_EQ(fs::read_symlink("shared/12-31-26.DAT"), Home(".bash_login"));
}

TEST_P(PlantedLinkTest, ALinkToTheVictimsFileIsRefusedAndTheFileKept) {
  PlantLink(Home("notes.txt"), "shared/12-31-26.DAT");
  const auto modified = fs::last_write_time("home/notes.txt");
  for (const Use& use : Uses) {
    SCOPED_TRACE(use.what);
    EXPECT_EQ(MessageInChild(use.run, Victim, "shared"), Untrusted);
    EXPECT_EQ(ReadFile("home/notes.txt"), "my notes\r\n");
    EXPECT_EQ(fs::last_write_time("home/notes.txt"), modified);
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"home", "shared"}));
  }
}

TEST_P(PlantedLinkTest, ALinkOnTheWayIsRefusedToo) {
  // The victim's own link, through a folder name the other member made a link.
  PlantLink(Home(""), "shared/far");
  ASSERT_EQ(
      testing::InChild([] { return ::symlink("far/notes.txt", "shared/12-31-26.DAT"); }, Victim),
      0);
  for (const Use& use : Uses) {
    SCOPED_TRACE(use.what);
    EXPECT_EQ(MessageInChild(use.run, Victim, "shared"), Untrusted);
    EXPECT_EQ(ReadFile("home/notes.txt"), "my notes\r\n");
  }
}

TEST_P(PlantedLinkTest, TheVictimsOwnLinksAndRootsAreFollowed) {
  ASSERT_EQ(testing::InChild(
                [&] { return ::symlink(Home("notes.txt").c_str(), "shared/MINE.DAT"); }, Victim),
            0);
  ASSERT_EQ(::symlink("MINE.DAT", "shared/ROOTS.DAT"), 0);  // root's, to the victim's link
  for (const char* name : {"MINE.DAT", "ROOTS.DAT"}) {
    SCOPED_TRACE(name);
    const std::string saved = std::string("saved through ") + name + "\r\n";
    EXPECT_EQ(
        MessageInChild(
            [&] {
              const auto loaded = testing::LoadLines(name);
              if (!loaded || testing::Save(name, saved, loaded->version) != SaveOutcome::Saved)
                throw std::runtime_error("not saved");
            },
            Victim, "shared"),
        "");
    EXPECT_EQ(ReadFile("home/notes.txt"), saved);
    EXPECT_TRUE(fs::is_symlink("shared/MINE.DAT"));
  }
}

// The other member turns a folder of theirs into a link to the victim's home and back,
// as fast as they can, while the victim saves through their own link into that folder:
// each save lands in the real folder or is refused, never in the home.
TEST_P(PlantedLinkTest, AFolderSwappedForALinkMeanwhileCannotSendASaveElsewhere) {
  ASSERT_EQ(testing::InChild(
                [] {
                  ::mkdir("shared/far", 0);
                  ::mkdir("shared/real", 0);
                  return ::chmod("shared/far", 0777) == 0 ? ::chmod("shared/real", 0777) : 1;
                },
                Member),
            0);
  ::chmod("home", 0777);  // were it followed, the home would take the save
  ASSERT_EQ(testing::InChild(
                [] {
                  testing::WriteFile("shared/far/T.DAT", "old\r\n");
                  return ::symlink("far/T.DAT", "shared/MINE.DAT");
                },
                Victim),
            0);
  const pid_t swapper = testing::StartChild(
      [] {
        ::alarm(30);
        for (;;) {
          ::rename("shared/far", "shared/real");
          ::symlink(std::filesystem::absolute("home").c_str(), "shared/far");
          ::unlink("shared/far");
          ::rename("shared/real", "shared/far");
          ::usleep(200);  // a folder for a while, so that some saves go through
        }
        return 0;
      },
      Member);
  // The child's status: 0 when some saves went through and some were refused, and no
  // save ended otherwise.
  const int status = testing::InChild(
      [&] {
        if (::chdir("shared") != 0) return 9;
        int saved = 0;
        for (int i = 0; i < 400; ++i) {
          const int result = testing::SaveStatus("MINE.DAT", "x\r\n");
          if (result == testing::SavedStatus) ++saved;
          if (result != testing::SavedStatus && result != 5 && result != 2 && result != 3)
            return 10 + result % 100;
        }
        return saved > 0 && saved < 400 ? 0 : 8;
      },
      Victim);
  ::kill(swapper, SIGKILL);
  testing::WaitForChild(swapper);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"home", "shared"}));
  EXPECT_FALSE(fs::exists("home/T.DAT"));
  for (const auto& entry : fs::directory_iterator("home"))
    EXPECT_EQ(entry.path().filename(), "notes.txt");
}

INSTANTIATE_TEST_SUITE_P(Folders, PlantedLinkTest,
                         ::testing::Values(SharedFolderKind::Sticky, SharedFolderKind::Group),
                         [](const auto& info) {
                           return info.param == SharedFolderKind::Sticky ? "Sticky" : "Group";
                         });

// As the program runs: today's list a link another user planted. Start-up leaves it
// alone, and the option that would write the list stops before anything is written.
class PlantedLinkRun : public testing::HeadlessFixture {};

TEST_F(PlantedLinkRun, TodaysListAsAnotherUsersLinkEndsTheOptionWithError5) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to give a link to another user";
  fs::create_directory("home");
  WriteFile("GROCERS.DTA", testing::DataFileBytes(testing::NumberedItems(3)));
  ASSERT_EQ(::symlink("home/.bash_login", "10-14-87.DAT"), 0);
  ASSERT_EQ(::lchown("10-14-87.DAT", testing::Neighbour, testing::Neighbour), 0);
  EXPECT_EQ(RunProgramWithKeys("10-14-87"
                               "1<F1>"),
            5);
  EXPECT_EQ(ErrorOutput(), "Runtime error 005 at 10-14-87.DAT (another user's link).\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status("home/.bash_login")));
  EXPECT_TRUE(fs::is_empty("home"));
}

}  // namespace
}  // namespace grocer
