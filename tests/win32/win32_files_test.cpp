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
#include <utility>
#include <vector>

#include "atomic_writer.h"
#include "directory.h"
#include "errors.h"
#include "file_locks.h"
#include "file_notices.h"
#include "headless.h"
#include "link_trust.h"
#include "platform.h"
#include "printer.h"
#include "scratch_directory.h"
#include "sealed_temporary.h"
#include "test_files.h"
#include "text_reader.h"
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

// The fixed name of the user's temporary for a file.
std::string OwnTemporary(const std::string& name) {
  return "." + name + ".saving-" + std::to_string(UserNumber());
}

bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool OwnedByUser(const std::string& name) {
  const Handle file(::CreateFileW(WideName(name).c_str(), READ_CONTROL, ShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return file.IsOpen() && IsOwnedByUser(file.Get());
}

// Makes nobody the owner of a file in the current folder, as only an administrator can on
// Windows. Under Wine a file's owner is that of the file on the host, changed by its own
// chown (which Wine runs as it runs any program of the host, in this folder), as root.
// False where that cannot be done.
bool GiveToAnotherUser(const std::string& name) {
  if (RunsUnderWine()) {
    std::wstring command = L"Z:\\bin\\chown 65534 " + WideName(name);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process)) {
      const Handle running(process.hProcess);
      const Handle thread(process.hThread);
      ::WaitForSingleObject(running.Get(), 10000);
    }
  }
  // Wine may tell of a host's program that it ended before it has.
  for (int tries = 0; tries < 250 && OwnedByUser(name); ++tries)
    ::Sleep(20);
  return !OwnedByUser(name);
}

// Another copy in the middle of its save of a file: holding the file's lock.
Handle HoldTheSaveLock(const std::string& name) {
  Handle file(::CreateFileW(WideName(name).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.IsOpen() && LockOpenFile(file.Get(), std::chrono::milliseconds(0)) != LockState::Held)
    file.Close();
  return file;
}

// A platform whose waits for another copy are counted instead of slept.
class CountingPlatform : public HeadlessPlatform {
 public:
  void WaitForOtherCopy(int milliseconds) override { waited_ += milliseconds; }
  int Waited() const { return waited_; }

 private:
  int waited_ = 0;
};

class Win32FilesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetSaveHooks(); }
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
    EXPECT_EQ(RuntimeErrorOf([&] { CurrentFileVersion(name); }, &location), 5) << name;
    EXPECT_EQ(location, std::string(name) + " (not a regular file)");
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
  EXPECT_EQ(ReadFile("A.BAK"), "new\r\n");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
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
  EXPECT_EQ(ReadFile("A.BAK"), "old\r\n");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
}

TEST_F(Win32FilesTest, ChangedMeanwhileWhenTheFileIsNoLongerTheOneRead) {
  WriteFile("A.DAT", "first\r\n");
  // Read only in part, a file is never saved over: its version matches no file.
  const FileVersion begun = TextFileReader::Open("A.DAT")->Version();
  ASSERT_TRUE(begun.exists);
  EXPECT_EQ(Save("A.DAT", "this copy\r\n", begun), SaveOutcome::ChangedElsewhere);
  const FileVersion read = CurrentFileVersion("A.DAT");
  ASSERT_TRUE(read.checksum);
  EXPECT_EQ(Save("A.DAT", "other copy\r\n", read), SaveOutcome::Saved);
  EXPECT_EQ(Save("A.DAT", "this copy\r\n", read), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), "other copy\r\n");
  // Expected missing, found there: the other copy's new file stays too.
  EXPECT_EQ(Save("A.DAT", "this copy\r\n", FileVersion{}), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), "other copy\r\n");
  EXPECT_EQ(ReadFile("A.BAK"), "first\r\n");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
}

// Another program rewrote the file in place with as many bytes and put its time back.
TEST_F(Win32FilesTest, AChangeOfTheSameSizeWithinOneTickIsSeen) {
  WriteFile("A.DAT", "Milk 3.59\r\n");
  const FileVersion read = CurrentFileVersion("A.DAT");
  {
    const Handle other(::CreateFileW(L"A.DAT", GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other.IsOpen());
    FILETIME modified{};
    ASSERT_TRUE(::GetFileTime(other.Get(), nullptr, nullptr, &modified));
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(other.Get(), "Milk 3.99\r\n", 11, &wrote, nullptr));
    ASSERT_TRUE(::SetFileTime(other.Get(), nullptr, nullptr, &modified));
  }
  ASSERT_TRUE(SameCheapFields(CurrentFileVersion("A.DAT"), read));
  EXPECT_EQ(Save("A.DAT", "Milk 4.19\r\n", read), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), "Milk 3.99\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

TEST_F(Win32FilesTest, EverySaveGivesANewVersionThatTheNextSaveExpects) {
  WriteFile("A.DAT", "0\r\n");
  FileVersion version = CurrentFileVersion("A.DAT");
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
    const Handle otherCopy = HoldTheSaveLock("A.DAT");
    ASSERT_TRUE(otherCopy.IsOpen());
    EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Busy);
    EXPECT_EQ(ReadFile("A.DAT"), "old\r\n");
  }
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
}

// A file not there yet has no lock of its own: its first save takes the folder's. The
// file's lock keeps no reader out.
TEST_F(Win32FilesTest, ANewFilesSaveTakesTheFoldersLockAndNoLockKeepsAReaderOut) {
  SetSaveLockPatience(std::chrono::milliseconds(50));
  {
    const Handle otherCopy(::CreateFileW(L".grocer.lock", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(otherCopy.IsOpen());
    EXPECT_EQ(Save("NEW.DAT", "new\r\n"), SaveOutcome::Busy);
    EXPECT_FALSE(fs::exists("NEW.DAT"));
  }
  EXPECT_EQ(Save("NEW.DAT", "new\r\n"), SaveOutcome::Saved);
  const Handle otherCopy = HoldTheSaveLock("NEW.DAT");
  ASSERT_TRUE(otherCopy.IsOpen());
  auto reader = TextFileReader::Open("NEW.DAT");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->ReadText(20), "new");
  EXPECT_EQ(CurrentFileVersion("NEW.DAT").checksum, ChecksumOf("new\r\n"));
}

// What a link's owner decides: the user's own is followed, another user's is not (Wine
// makes no links, so the files stand in for them here).
TEST_F(Win32FilesTest, TheUserOwnsWhatTheUserMadeAndNotWhatAnotherUserHas) {
  WriteFile("MINE.DAT", "");
  WriteFile("THEIRS.DAT", "");
  const auto owners = [](const std::string& name) {
    const Handle file(::CreateFileW(WideName(name).c_str(), READ_CONTROL, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return std::make_pair(IsOwnedByUser(file.Get()), IsOwnedByTrusted(file.Get()));
  };
  EXPECT_EQ(owners("MINE.DAT"), std::make_pair(true, true));
  if (!GiveToAnotherUser("THEIRS.DAT")) GTEST_SKIP() << "no file can be given to another user here";
  EXPECT_EQ(owners("THEIRS.DAT"), std::make_pair(false, false));
  EXPECT_EQ(owners("MINE.DAT"), std::make_pair(true, true));
}

// The one temporary a killed save of the user's leaves, removed by the next save of that
// file; nothing else is: names like it may be the user's own files.
TEST_F(Win32FilesTest, OnlyTheUsersOwnLeftoverOfAKilledSaveIsRemoved) {
  const std::string own = OwnTemporary("A.DAT");
  WriteFile("A.DAT", "old\r\n");
  WriteFile(own, "left by a killed save");
  const std::vector<std::string> others = {
      ".A.DAT.backup",       ".A.DAT.2024v1",
      own + ".abc123",       ".A.DAT.saving-" + std::to_string(UserNumber() + 1),
      OwnTemporary("B.DAT"), "A.DAT.saving-" + std::to_string(UserNumber())};
  for (const auto& name : others)
    WriteFile(name, "kept");
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  std::vector<std::string> expected = others;
  expected.emplace_back("A.BAK");
  expected.emplace_back("A.DAT");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryNames(), expected);
  for (const auto& name : others)
    EXPECT_EQ(ReadFile(name), "kept") << name;
  // A folder by the temporary's name stays too; the save takes another name.
  fs::create_directory(own);
  EXPECT_EQ(Save("A.DAT", "newer\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "newer\r\n");
  expected.push_back(own);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryNames(), expected);
}

// A replace that fails half way leaves the new contents under the temporary's name
// alone: while the file is missing, its leftover may be the one copy there is.
TEST_F(Win32FilesTest, ALeftoverIsKeptWhileItsFileIsMissing) {
  const std::string own = OwnTemporary("C.DAT");
  WriteFile(own, "the only copy");
  EXPECT_EQ(Save("C.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile(own), "the only copy");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{own, "C.DAT"}));
}

TEST_F(Win32FilesTest, AnotherUsersFileByTheTemporarysNameIsNeverRemoved) {
  const std::string theirs = OwnTemporary("A.DAT");
  WriteFile("A.DAT", "old\r\n");
  WriteFile(theirs, "another user's");
  if (!GiveToAnotherUser(theirs)) GTEST_SKIP() << "no file can be given to another user here";
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(ReadFile(theirs), "another user's");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{theirs, "A.BAK", "A.DAT"}));
}

// Another user's file by the backup's name is left as it is: the saves go on without a
// backup, and the first says why.
TEST_F(Win32FilesTest, AnotherUsersFileByTheBackupsNameIsLeftAlone) {
  WriteFile("A.DAT", "old\r\n");
  WriteFile("A.BAK", "another user's");
  if (!GiveToAnotherUser("A.BAK")) GTEST_SKIP() << "no file can be given to another user here";
  EXPECT_EQ(Save("A.DAT", "new\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(Save("A.DAT", "newer\r\n"), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "newer\r\n");
  EXPECT_EQ(ReadFile("A.BAK"), "another user's");
  EXPECT_EQ(TakeBackupNotices(),
            (std::vector<BackupNotice>{{BackupNotice::Reason::OtherUsers, "A.DAT", "A.BAK"}}));
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
}

// The name a save's temporary takes once its contents are on the disk.
std::string SealedTemporary(const std::string& name, std::string_view contents) {
  const auto sealed = ProgramName(
      SealedTemporaryName(WideName(name), UserNumber(), contents.size(), ChecksumOf(contents)));
  return sealed.value_or("");
}

// A save killed after the system moved the old file away and before the new one took
// its name leaves only the sealed temporary: the next read puts it back once its bytes
// prove it whole, and nothing that does not prove itself.
TEST_F(Win32FilesTest, ACutOffReplacesSealedTemporaryIsPutBackWhenProvenWhole) {
  SetSaveLockPatience(std::chrono::milliseconds(100));  // how long one just sealed waits
  const std::string contents = "Milk 3.59\r\nBread 1.19\r\n";
  const std::string sealed = SealedTemporary("A.DAT", contents);
  struct Case {
    const char* what;
    std::string leftover;
    std::string bytes;
    bool putBack;
  };
  const Case cases[] = {
      {"sealed and whole", sealed, contents, true},
      {"sealed, cut short", sealed, contents.substr(0, 10), false},
      {"sealed, another byte changed", sealed, "Milk 3.69\r\nBread 1.19\r\n", false},
      {"not sealed", OwnTemporary("A.DAT"), contents, false},
      {"sealed for another file", SealedTemporary("B.DAT", contents), contents, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.leftover, c.bytes);
    auto reader = TextFileReader::Open("A.DAT");
    EXPECT_EQ(reader.has_value(), c.putBack);
    if (c.putBack) {
      EXPECT_EQ(reader->ReadText(20), "Milk 3.59");
      reader.reset();
      EXPECT_EQ(ReadFile("A.DAT"), contents);
      EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
    } else {
      EXPECT_EQ(ReadFile(c.leftover), c.bytes);  // never removed
      EXPECT_EQ(DirectoryNames(), std::vector<std::string>{c.leftover});
    }
    for (const auto& name : DirectoryNames())
      fs::remove(name);
  }
}

TEST_F(Win32FilesTest, TheNewestOfSeveralSealedTemporariesIsPutBackAndTheSaveGoesOn) {
  SetSaveLockPatience(std::chrono::milliseconds(100));
  const std::string older = "older\r\n";
  const std::string newer = "newer\r\n";
  WriteFile(SealedTemporary("A.DAT", older), older);
  WriteFile(SealedTemporary("A.DAT", newer), newer);
  FILETIME past{};
  ::GetSystemTimeAsFileTime(&past);
  past.dwHighDateTime -= 10;
  {
    const Handle file(::CreateFileW(WideName(SealedTemporary("A.DAT", older)).c_str(),
                                    FILE_WRITE_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(::SetFileTime(file.Get(), nullptr, nullptr, &past));
  }
  // A save that finds the file missing puts it back first: then it is no longer what
  // the save expected.
  EXPECT_EQ(Save("A.DAT", "this copy\r\n", FileVersion{}), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("A.DAT"), newer);
  EXPECT_EQ(ReadFile(SealedTemporary("A.DAT", older)), older);
  EXPECT_EQ(Save("A.DAT", "this copy\r\n", CurrentFileVersion("A.DAT")), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("A.DAT"), "this copy\r\n");
}

TEST_F(Win32FilesTest, AnotherUsersSealedTemporaryIsNeverPutBack) {
  SetSaveLockPatience(std::chrono::milliseconds(100));
  const std::string theirs = SealedTemporary("A.DAT", "theirs\r\n");
  WriteFile(theirs, "theirs\r\n");
  if (!GiveToAnotherUser(theirs)) GTEST_SKIP() << "no file can be given to another user here";
  EXPECT_FALSE(TextFileReader::Open("A.DAT"));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{theirs});
}

// A platform on whose first wait another copy's replace, under way, ends: the temporary
// it sealed a moment ago takes the file's name.
class OtherCopyEndsItsReplace : public HeadlessPlatform {
 public:
  explicit OtherCopyEndsItsReplace(std::string sealed) : sealed_(std::move(sealed)) {}
  void WaitForOtherCopy(int /*milliseconds*/) override {
    if (sealed_.empty()) return;
    moved_ = ::MoveFileExW(WideName(sealed_).c_str(), L"A.DAT", 0) != 0;
    sealed_.clear();
  }
  bool Moved() const { return moved_; }

 private:
  std::string sealed_;
  bool moved_ = false;
};

// A temporary sealed just now, with no file under the name, is another copy's save in
// the middle of its replace: a read waits for it rather than take it away.
TEST_F(Win32FilesTest, ASealedTemporaryOfAReplaceUnderWayIsLeftToItsSave) {
  const std::string contents = "other copy\r\n";
  const std::string sealed = SealedTemporary("A.DAT", contents);
  WriteFile(sealed, contents);
  OtherCopyEndsItsReplace platform(sealed);
  InstallPlatform(platform);
  auto reader = TextFileReader::Open("A.DAT");
  UninstallPlatform();
  EXPECT_TRUE(platform.Moved());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->ReadText(20), "other copy");
  reader.reset();
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

// A platform that, while the save waits for the folder's lock, lets another copy's save
// of the file end: its new file under the name, then its lock released.
class OtherCopySavesMeanwhile : public HeadlessPlatform {
 public:
  explicit OtherCopySavesMeanwhile(Handle lock) : lock_(std::move(lock)) {}
  void WaitForOtherCopy(int /*milliseconds*/) override {
    if (!lock_.IsOpen()) return;
    WriteFile("A.NEW", "other copy\r\n");
    const fs::path folder = fs::current_path();
    ::ReplaceFileW((folder / "A.DAT").c_str(), (folder / "A.NEW").c_str(), nullptr, 0, nullptr,
                   nullptr);
    lock_.Close();
  }

 private:
  Handle lock_;
};

// The copy that waited finds the other's new file under the name: changed meanwhile, as
// on every system, never an error.
TEST_F(Win32FilesTest, ACopyThatWaitedForAnothersSaveFindsItChangedMeanwhile) {
  WriteFile("A.DAT", "old\r\n");
  const FileVersion read = CurrentFileVersion("A.DAT");
  Handle otherCopy = HoldTheSaveLock("A.DAT");
  ASSERT_TRUE(otherCopy.IsOpen());
  OtherCopySavesMeanwhile platform(std::move(otherCopy));
  InstallPlatform(platform);
  const int code = RuntimeErrorOf(
      [&read] { EXPECT_EQ(Save("A.DAT", "this copy\r\n", read), SaveOutcome::ChangedElsewhere); });
  UninstallPlatform();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile("A.DAT"), "other copy\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"A.DAT"});
}

// The wait is the platform's: the terminal keeps its screen meanwhile and the break key
// ends it.
TEST_F(Win32FilesTest, TheWaitForAnotherCopysLockIsThePlatforms) {
  WriteFile("A.DAT", "old\r\n");
  SetSaveLockPatience(std::chrono::milliseconds(300));
  const Handle otherCopy = HoldTheSaveLock("A.DAT");
  ASSERT_TRUE(otherCopy.IsOpen());
  CountingPlatform platform;
  InstallPlatform(platform);
  const SaveOutcome outcome = Save("A.DAT", "new\r\n");
  UninstallPlatform();
  EXPECT_EQ(outcome, SaveOutcome::Busy);
  EXPECT_EQ(platform.Waited(), 300);
  EXPECT_EQ(ReadFile("A.DAT"), "old\r\n");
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
  EXPECT_FALSE(TextFileReader::Open("MISSING.DAT"));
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

// Another user's printer file, whatever its mode, never receives the user's listings: it
// is a printer out of reach, the not-ready printer's run-time error, the file as it was.
TEST_F(Win32FilesTest, AnotherUsersPrinterFileIsAPrinterOutOfReach) {
  LinePrinter printer;
  printer.Open();
  if (!printer.PrintsToFile()) GTEST_SKIP() << "this machine has an LPT1";
  WriteFile("PRINTOUT.PRN", "theirs\r\n");
  if (!GiveToAnotherUser("PRINTOUT.PRN")) GTEST_SKIP() << "no file can be given to another user";
  printer.Write("first\r\n\f");
  std::string location;
  EXPECT_EQ(RuntimeErrorOf([&] { printer.Flush(); }, &location), 160);
  EXPECT_EQ(location, "PRINTOUT.PRN");
  EXPECT_EQ(ReadFile("PRINTOUT.PRN"), "theirs\r\n");
}

}  // namespace
}  // namespace grocer
