// The Windows side's files, folder search and printer file, in a scratch folder: what the
// whole-program tests cannot reach from the program's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "directory.h"
#include "errors.h"
#include "printer.h"
#include "scratch_directory.h"
#include "test_files.h"
#include "textfile.h"
#include "win32.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryNames;
using testing::ReadFile;
using testing::WriteFile;

// The run-time error code a call ends with; 0 when it ends normally.
int RuntimeErrorOf(const std::function<void()>& call, std::string* location = nullptr) {
  try {
    call();
  } catch (const RuntimeError& error) {
    if (location != nullptr) *location = error.Location();
    return error.Code();
  }
  return 0;
}

SaveOutcome Save(const std::string& name, std::string_view bytes,
                 std::optional<FileVersion> expected = std::nullopt) {
  AtomicFileWriter file(name, expected);
  file.Write(bytes);
  return file.Commit();
}

DWORD AttributesOf(const std::string& name) {
  return ::GetFileAttributesW(WideName(name).c_str());
}

// Another program holding a file open, sharing it with no one.
Handle HoldExclusively(const std::string& name) {
  return Handle(::CreateFileW(WideName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class Win32FilesTest : public ::testing::Test {
 protected:
  void TearDown() override { SetSaveLockPatience(std::chrono::seconds(5)); }
  testing::ScratchDirectory scratch_;
};

TEST(Win32NamesTest, DeviceNamesWithOrWithoutAnExtension) {
  for (const char* name : {"CON", "con", "CON.DAT", "NUL", "nul.dat", "AUX", "PRN", "PRN.TXT",
                           "COM1", "com9.DAT", "LPT1", "LPT0.DAT", "LPT1 .DAT", "CONIN$", "conout$",
                           "COM\xFD.DAT", "sub\\NUL.DAT", "sub/AUX", "C:CON"})
    EXPECT_TRUE(IsDeviceName(name)) << name;
  for (const char* name : {"CONS.DAT", "COM10", "LPT", "10-14-87.DAT", "GROCERS.DTA", "NULL",
                           "XCON.DAT", "CON\\A.DAT", ""})
    EXPECT_FALSE(IsDeviceName(name)) << name;
}

TEST(Win32NamesTest, NamesGoBetweenCodePage437AndUtf16GlyphForGlyph) {
  EXPECT_EQ(WideName("\x82"
                     "T\xE9.DAT"),
            L"\u00E9T\u0398.DAT");
  EXPECT_EQ(ProgramName(L"\u00E9T\u0398.DAT"), std::optional<std::string>("\x82T\xE9.DAT"));
  // Nothing of the program could name them: they are left out, never taken for others.
  EXPECT_EQ(ProgramName(L"\u65E5\u672C.DAT"), std::nullopt);
  EXPECT_EQ(ProgramName(L"\u263A.DAT"), std::nullopt);
  EXPECT_EQ(ProgramName(L"\xD83D\xDE00.DAT"), std::nullopt);
}

TEST(Win32NamesTest, Win32ErrorsAreTheRunTimeErrorsOfTheirCause) {
  struct Case {
    DWORD error;
    IoOperation operation;
    int code;
  };
  for (const Case& c : {
           Case{ERROR_FILE_NOT_FOUND, IoOperation::Open, 2},
           Case{ERROR_PATH_NOT_FOUND, IoOperation::Open, 3},
           Case{ERROR_INVALID_NAME, IoOperation::Open, 3},
           Case{ERROR_BAD_NETPATH, IoOperation::Open, 3},
           Case{ERROR_ACCESS_DENIED, IoOperation::Open, 5},
           Case{ERROR_SHARING_VIOLATION, IoOperation::Open, 5},
           Case{ERROR_LOCK_VIOLATION, IoOperation::Read, 5},
           Case{ERROR_WRITE_PROTECT, IoOperation::Write, 5},
           Case{ERROR_INVALID_HANDLE, IoOperation::Close, 103},
           Case{ERROR_CRC, IoOperation::Read, 100},
           Case{ERROR_DISK_FULL, IoOperation::Write, 101},
           Case{ERROR_HANDLE_DISK_FULL, IoOperation::Write, 101},
           Case{ERROR_CRC, IoOperation::Write, 101},
       })
    EXPECT_EQ(RuntimeErrorCodeForWin32(c.error, c.operation), c.code) << c.error;
}

TEST_F(Win32FilesTest, ADeviceIsNeverOpenedAsAFile) {
  for (const char* name : {"NUL.DAT", "CON.DAT", "AUX", "LPT1.DAT"}) {
    std::string location;
    EXPECT_EQ(RuntimeErrorOf([&] { TextFileReader::Open(name); }, &location), 5) << name;
    EXPECT_EQ(location, std::string(name) + " (not a regular file)");
    EXPECT_EQ(RuntimeErrorOf([&] { Save(name, "x\r\n"); }), 5) << name;
    EXPECT_EQ(RuntimeErrorOf([&] { CreateEmptyFile(name); }), 0) << name;
    EXPECT_FALSE(CurrentFileVersion(name).exists) << name;
  }
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{});
}

TEST_F(Win32FilesTest, AFolderIsNoFile) {
  fs::create_directory("A.DAT");
  std::string location;
  EXPECT_EQ(RuntimeErrorOf([] { TextFileReader::Open("A.DAT"); }, &location), 5);
  EXPECT_EQ(location, "A.DAT (not a regular file)");
  EXPECT_EQ(RuntimeErrorOf([] { Save("A.DAT", "x\r\n"); }), 5);
  CreateEmptyFile("A.DAT");
  EXPECT_TRUE(fs::is_directory("A.DAT"));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

TEST_F(Win32FilesTest, ASaveWritesTheBytesAndLeavesNothingElse) {
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(Save("A.DAT", "newer\r\n\x1A"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "newer\r\n\x1A");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

TEST_F(Win32FilesTest, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  WriteFile("A.DAT", "old\r\n");
  ASSERT_TRUE(::SetFileAttributesW(L"A.DAT", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RuntimeErrorOf([] { Save("A.DAT", "new\r\n"); }), 5);
  EXPECT_EQ(ReadFile("A.DAT"), "old\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
  EXPECT_EQ(TextFileReader::Open("A.DAT")->ReadText(3), "old");  // still read as it is
  ::SetFileAttributesW(L"A.DAT", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FilesTest, AFileAnotherProgramHoldsIsReportedAndKept) {
  WriteFile("A.DAT", "old\r\n");
  {
    const Handle held = HoldExclusively("A.DAT");
    ASSERT_TRUE(held.IsOpen());
    std::string location;
    EXPECT_EQ(RuntimeErrorOf([] { TextFileReader::Open("A.DAT"); }, &location), 5);
    EXPECT_EQ(location, "A.DAT");
    EXPECT_EQ(RuntimeErrorOf([] { Save("A.DAT", "new\r\n"); }), 5);
  }
  EXPECT_EQ(ReadFile("A.DAT"), "old\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

// ReplaceFileW keeps more (the security, the creation time, the short name); Wine's keeps
// none of them, and these attributes only because the save sets them itself.
TEST_F(Win32FilesTest, TheReplaceKeepsTheFilesAttributes) {
  WriteFile("A.DAT", "old\r\n");
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(::SetFileAttributesW(L"A.DAT", kept));
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  // Archive too: a backup has not seen the new contents.
  EXPECT_EQ(AttributesOf("A.DAT"), kept | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

TEST_F(Win32FilesTest, ChangedMeanwhileWhenTheFileIsNoLongerTheOneRead) {
  WriteFile("A.DAT", "first\r\n");
  const FileVersion read = TextFileReader::Open("A.DAT")->Version();
  ASSERT_TRUE(read.exists);
  EXPECT_EQ(Save("A.DAT", "other copy\r\n", read), SaveOutcome::Saved);
  EXPECT_EQ(Save("A.DAT", "this copy\r\n", read), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), "other copy\r\n");
  // Expected missing, found there: the other copy's new file stays too.
  EXPECT_EQ(Save("A.DAT", "this copy\r\n", FileVersion{}), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), "other copy\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

TEST_F(Win32FilesTest, EverySaveGivesANewVersionThatTheNextSaveExpects) {
  WriteFile("A.DAT", "0\r\n");
  FileVersion version = TextFileReader::Open("A.DAT")->Version();
  for (int i = 1; i <= 5; ++i) {
    AtomicFileWriter file("A.DAT", version);
    file.Write("0\r\n");  // the same bytes every time, within one tick of the clock
    ASSERT_EQ(file.Commit(), SaveOutcome::Saved) << i;
    EXPECT_NE(file.SavedVersion(), version) << i;
    EXPECT_EQ(file.SavedVersion(), CurrentFileVersion("A.DAT")) << i;
    version = file.SavedVersion();
  }
}

TEST_F(Win32FilesTest, BusyOnlyWhileAnotherCopyHoldsTheFolderLongerThanTheSaveWaits) {
  WriteFile("A.DAT", "old\r\n");
  SetSaveLockPatience(std::chrono::milliseconds(50));
  {
    const Handle otherCopy(::CreateFileW(L".grocer.lock", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(otherCopy.IsOpen());
    EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Busy);
    EXPECT_EQ(ReadFile("A.DAT"), "old\r\n");
  }
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
}

TEST_F(Win32FilesTest, LeftoversOfKilledSavesGoOnceTheirFileIsThere) {
  WriteFile("A.DAT", "old\r\n");
  const std::vector<std::string> others = {".A.DAT.abc12", ".A.DAT.abc1234", ".A.DAT.ab-123",
                                           ".B.DAT.abc123", "A.DAT.abc123"};
  for (const auto& name : others)
    WriteFile(name, "other");
  WriteFile(".A.DAT.Zz09aB", "left by a killed save");
  fs::create_directory(".A.DAT.folder");
  // A file that is missing may have its one complete copy in a temporary: kept.
  WriteFile(".C.DAT.xyz789", "the only copy");
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(Save("C.DAT", "new\r\n"), SaveOutcome::Saved);
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {".A.DAT.folder", ".C.DAT.xyz789", "A.DAT", "C.DAT"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryNames(), expected);
}

TEST_F(Win32FilesTest, CreateEmptyFileCreatesOnlyWhereNothingHasTheName) {
  WriteFile("OLD.DAT", "kept");
  CreateEmptyFile("OLD.DAT");
  CreateEmptyFile("NEW.DAT");
  EXPECT_EQ(ReadFile("OLD.DAT"), "kept");
  EXPECT_TRUE(fs::exists("NEW.DAT"));
  EXPECT_EQ(ReadFile("NEW.DAT"), "");
  std::string location;
  EXPECT_EQ(RuntimeErrorOf([] { CreateEmptyFile("NOWHERE\\NEW.DAT"); }, &location), 3);
  EXPECT_EQ(location, "NOWHERE\\NEW.DAT");
}

TEST_F(Win32FilesTest, AMissingFileIsNotFoundAndNothingElseIs) {
  int error = 0;
  EXPECT_FALSE(TextFileReader::Open("MISSING.DAT", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(TextFileReader::Open("NOWHERE\\MISSING.DAT"));
  EXPECT_FALSE(CurrentFileVersion("MISSING.DAT").exists);
}

TEST_F(Win32FilesTest, TheSearchOffersPlainFilesOfTheFormWhateverTheirCase) {
  for (const char* name : {"10-14-87.DAT", "b.dat", "A.DAT", "LONGNAME1.DAT", "C.DATA", "D.TXT",
                           "H.DAT", "S.DAT", ".X.DAT"})
    WriteFile(name, "");
  ::SetFileAttributesW(L"H.DAT", FILE_ATTRIBUTE_HIDDEN);
  ::SetFileAttributesW(L"S.DAT", FILE_ATTRIBUTE_SYSTEM);
  fs::create_directory("F.DAT");
  EXPECT_EQ(FindFiles("*.DAT"), (std::vector<std::string>{"10-14-87.DAT", "A.DAT", "b.dat"}));
  EXPECT_EQ(FindFiles("a.*"), (std::vector<std::string>{"A.DAT"}));
  fs::create_directory("sub");
  WriteFile("sub\\E.DAT", "");
  EXPECT_EQ(FindFiles("sub\\*.DAT"), (std::vector<std::string>{"E.DAT"}));
  EXPECT_EQ(FindFiles("sub/*.DAT"), (std::vector<std::string>{"E.DAT"}));
  EXPECT_EQ(FindFiles("nowhere\\*.DAT"), (std::vector<std::string>{}));
}

TEST_F(Win32FilesTest, WithoutAnLpt1TheListingsGoToThePrinterFile) {
  LinePrinter printer;
  printer.Open();
  if (!printer.PrintsToFile()) GTEST_SKIP() << "this machine has an LPT1";
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{});  // nothing until a listing
  printer.Write("first\r\n");
  printer.Write("\f");
  printer.Flush();
  printer.Flush();  // an empty job adds nothing
  printer.Write("second \x82\r\n\f");
  printer.Flush();
  EXPECT_EQ(ReadFile("PRINTOUT.PRN"), "first\r\n\fsecond \x82\r\n\f");
  // A printer file that cannot be opened: the error of its cause, naming it.
  fs::remove("PRINTOUT.PRN");
  fs::create_directory("PRINTOUT.PRN");
  printer.Write("third\r\n");
  std::string location;
  EXPECT_EQ(RuntimeErrorOf([&] { printer.Flush(); }, &location), 5);
  EXPECT_EQ(location, "PRINTOUT.PRN");
}

}  // namespace
}  // namespace grocer
