// Which links the Windows side follows: the target a link's reparse data gives, and where
// a name leads. Wine makes no reparse points, so the refusal of another user's link is
// seen only through its parts: the reparse data here, the owners beside the files.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link_trust.h"
#include "scratch_directory.h"
#include "test_files.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;

constexpr DWORD SymbolicLink = 0xA000000C;
constexpr DWORD Junction = 0xA0000003;
constexpr DWORD CloudFile = 0x9000001A;
constexpr DWORD Relative = 1;

void AddNumber(std::vector<std::byte>& data, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    data.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

// Reparse data as the system gives it: the tag, the length of what follows the first
// eight bytes, the offsets and lengths of the substitute and print names in the path
// buffer, a symbolic link's flags, then the names.
std::vector<std::byte> ReparseData(DWORD tag, std::wstring_view substitute, std::wstring_view print,
                                   DWORD flags = 0) {
  const bool link = tag != Junction;
  std::vector<std::byte> paths;
  for (const std::wstring_view name : {substitute, print}) {
    for (const wchar_t c : name)
      AddNumber(paths, c, 2);
    if (!link) AddNumber(paths, 0, 2);  // a junction's names end in a NUL each
  }
  const auto substituteBytes = static_cast<std::uint32_t>(substitute.size() * 2);
  const std::uint32_t printAt = substituteBytes + (link ? 0 : 2);
  std::vector<std::byte> data;
  AddNumber(data, tag, 4);
  AddNumber(data, static_cast<std::uint32_t>((link ? 12 : 8) + paths.size()), 2);
  AddNumber(data, 0, 2);
  AddNumber(data, 0, 2);
  AddNumber(data, substituteBytes, 2);
  AddNumber(data, printAt, 2);
  AddNumber(data, static_cast<std::uint32_t>(print.size() * 2), 2);
  if (link) AddNumber(data, flags, 4);
  data.insert(data.end(), paths.begin(), paths.end());
  return data;
}

TEST(WindowsLinksTest, TheTargetOfALinkIsTheSubstituteNameOfItsReparseData) {
  struct Case {
    const char* what;
    std::vector<std::byte> data;
    std::optional<LinkTarget> target;
  };
  const std::vector<Case> cases = {
      {"an absolute link",
       ReparseData(SymbolicLink, L"\\??\\C:\\Users\\a\\10-14-87.DAT",
                   L"C:\\Users\\a\\10-14-87.DAT"),
       LinkTarget{L"\\\\?\\C:\\Users\\a\\10-14-87.DAT", false}},
      {"a relative link",
       ReparseData(SymbolicLink, L"..\\lists\\A.DAT", L"..\\lists\\A.DAT", Relative),
       LinkTarget{L"..\\lists\\A.DAT", true}},
      {"a link to a share", ReparseData(SymbolicLink, L"\\??\\UNC\\home\\lists\\A.DAT", L""),
       LinkTarget{L"\\\\?\\UNC\\home\\lists\\A.DAT", false}},
      {"a junction", ReparseData(Junction, L"\\??\\D:\\lists", L"D:\\lists"),
       LinkTarget{L"\\\\?\\D:\\lists", false}},
      {"a file kept in the cloud", ReparseData(CloudFile, L"\\??\\C:\\x", L""), std::nullopt},
      {"no substitute name", ReparseData(SymbolicLink, L"", L"C:\\x"), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReparseTarget(c.data), c.target) << c.what;
}

TEST(WindowsLinksTest, ReparseDataCutShortOrOutOfItsBoundsGivesNoTarget) {
  const std::vector<std::byte> whole = ReparseData(SymbolicLink, L"\\??\\C:\\A.DAT", L"");
  ASSERT_TRUE(ReparseTarget(whole));
  for (std::size_t size = 0; size < whole.size(); ++size)
    EXPECT_EQ(ReparseTarget(std::span(whole).first(size)), std::nullopt) << size;
  std::vector<std::byte> odd = whole;
  odd[10] = std::byte{3};  // a substitute name of an odd number of bytes
  EXPECT_EQ(ReparseTarget(odd), std::nullopt);
  std::vector<std::byte> beyond = whole;
  beyond[8] = std::byte{2};  // starting two bytes later, it would end beyond the data
  EXPECT_EQ(ReparseTarget(beyond), std::nullopt);
}

TEST(WindowsLinksTest, ANameLeadsToItsEntryWhateverItIs) {
  const testing::ScratchDirectory scratch;
  testing::WriteFile("A.DAT", "x");
  fs::create_directory("sub");
  const std::wstring folder = fs::current_path().wstring() + L"\\";

  const TrustedPlace file = FollowTrustedLinks("A.DAT");
  EXPECT_EQ(file.Path(), folder + L"A.DAT");
  EXPECT_EQ(file.error, 0U);
  EXPECT_FALSE(file.linked);
  ASSERT_TRUE(file.entry);
  EXPECT_EQ(file.entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0U);

  const TrustedPlace sub = FollowTrustedLinks("sub");
  ASSERT_TRUE(sub.entry);
  EXPECT_NE(sub.entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0U);

  const TrustedPlace missing = FollowTrustedLinks("sub\\NEW.DAT");
  EXPECT_EQ(missing.folder, folder + L"sub\\");
  EXPECT_EQ(missing.base, L"NEW.DAT");
  EXPECT_EQ(missing.error, 0U);
  EXPECT_FALSE(missing.entry);

  const TrustedPlace nowhere = FollowTrustedLinks("nowhere\\NEW.DAT");
  EXPECT_EQ(nowhere.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(nowhere.entry);
}

}  // namespace
}  // namespace grocer
