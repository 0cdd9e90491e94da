// The directory search of the date box: regular files of the 8.3 form that match, a link
// to a regular file counted as one, sorted by name, at most 255 of them.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "directory.h"
#include "scenario.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

TEST(FindFiles, RegularFilesAndLinksToThemOfTheDosFormSortedByName) {
  testing::ScratchDirectory dir;
  for (const char* name : {"10-14-87.DAT", "01-02-88.DAT", "12-31-26.DAT", "LONGNAME9.DAT",
                           ".HIDDEN.DAT", "A.B.DAT", "list.dat", "10-14-87.BAK"})
    WriteFile(name, "");
  fs::create_directory("DIR.DAT");
  ::mkfifo("PIPE.DAT", 0666);
  fs::create_symlink("10-14-87.DAT", "LINK.DAT");
  fs::create_symlink("NOWHERE.DAT", "BROKEN.DAT");
  fs::create_symlink("DIR.DAT", "TODIR.DAT");
  fs::create_directory("sub");
  WriteFile("sub/05-05-05.DAT", "");
  EXPECT_EQ(FindFiles("*.DAT"),
            (std::vector<std::string>{"01-02-88.DAT", "10-14-87.DAT", "12-31-26.DAT", "LINK.DAT"}));
  EXPECT_EQ(FindFiles("sub/*.DAT"), std::vector<std::string>{"05-05-05.DAT"});
  EXPECT_EQ(FindFiles("nowhere/*.DAT"), std::vector<std::string>{});
}

TEST(FindFiles, AtMost255TheFirstByName) {
  testing::ScratchDirectory dir;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.DAT", 299 - i);
    WriteFile(name, "");
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  names.resize(MaxFoundFiles);
  EXPECT_EQ(FindFiles("*.DAT"), names);
}

}  // namespace
}  // namespace grocer
