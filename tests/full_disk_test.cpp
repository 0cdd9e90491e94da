// A save on a file system that is nearly full, for real: a small tmpfs mounted in a
// mount namespace of the test's own. A save that cannot finish ends with run-time error
// 101 and leaves the old file as it was, on both paths; the next read finds it whole.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atomic_writer.h"
#include "errors.h"
#include "save_support.h"
#include "scenario.h"
#include "text_reader.h"
#include "unprivileged.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;

constexpr int CannotMount = 77;
constexpr std::size_t Page = 4096;

// Fills the file system but for free pages: a file as large as it takes, cut back.
bool LeaveFreePages(std::size_t free) {
  const int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string piece(Page, 'f');
  off_t size = 0;
  while (::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size()))
    size += static_cast<off_t>(piece.size());
  const bool cut = ::ftruncate(fd, size - static_cast<off_t>(free * Page)) == 0;
  return ::close(fd) == 0 && cut;
}

// In a child: a 64 KiB tmpfs as the current folder, holding old with a second name when
// in place, and room for the journal of the save but not for the larger file. The save's
// run-time error code, or CannotMount.
int SaveOnAFullDisk(bool inPlace, const std::string& old, const std::string& next) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return CannotMount;
  fs::create_directory("small");
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0 || ::chdir("small") != 0)
    return CannotMount;
  testing::WriteFile("A.DAT", old);
  if (inPlace) fs::create_hard_link("A.DAT", "B.DAT");
  // The new file takes two pages, one more than the old one; the journal (header, new
  // and old contents) takes three. The room left is enough for the temporary or the
  // journal, not for what the file then needs beyond them.
  if (!LeaveFreePages(inPlace ? 3 : 1)) return 90;
  // In place, the save gets as far as making room: the journal was written.
  SaveStep last = SaveStep::Create;
  SetSaveFaultHook([&last](SaveStep step, const std::string&) {
    last = step;
    return 0;
  });
  int code = 0;
  try {
    testing::Save("A.DAT", next);
  } catch (const RuntimeError& error) {
    code = error.Message() == "Runtime error 101 at A.DAT." ? error.Code() : 91;
  }
  ResetSaveHooks();
  if (last != (inPlace ? SaveStep::MakeRoom : SaveStep::Write)) return 96;
  for (const char* name : {"A.DAT", "B.DAT"})
    if ((inPlace || name[0] == 'A') && testing::ReadFile(name) != old) return 92;
  std::vector<std::string> expected = {"A.DAT", "filler"};
  if (inPlace) expected.insert(expected.begin() + 1, "B.DAT");
  if (testing::DirectoryNames() != expected) return 93;
  // Read again as the next start would: whole, nothing to complete.
  const auto loaded = testing::LoadLines("A.DAT");
  if (!loaded || loaded->lines != testing::LinesOf(old)) return 94;
  // With room, the same save goes through.
  fs::remove("filler");
  if (testing::Save("A.DAT", next) != SaveOutcome::Saved || testing::ReadFile("A.DAT") != next)
    return 95;
  return code;
}

class FullDisk : public ::testing::TestWithParam<bool> {
 protected:
  testing::ScratchDirectory scratch_;
};

TEST_P(FullDisk, ASaveThatNeedsMoreRoomThanThereIsLeavesTheOldFile) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to mount a small file system";
  std::string old;
  while (old.size() < Page - 200)
    old += "Bakery              Bagels, 6 ct         2.9900000000E+00\r\n";
  std::string next;
  while (next.size() < 2 * Page - 200)
    next += "Dairy               Milk, 1 gal          3.5900000000E+00\r\n";
  const int code = testing::InChild([&] { return SaveOnAFullDisk(GetParam(), old, next); });
  if (code == CannotMount) GTEST_SKIP() << "this machine lets no test mount a tmpfs";
  EXPECT_EQ(code, 101);
}

INSTANTIATE_TEST_SUITE_P(Ways, FullDisk, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "RewrittenInPlace" : "Renamed";
});

}  // namespace
}  // namespace grocer
