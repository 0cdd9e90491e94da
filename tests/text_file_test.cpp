#include <gtest/gtest.h>

#include <cerrno>

#include "errors.h"
#include "scenario.h"
#include "textfile.h"

namespace grocer {
namespace {

using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

TEST(TextFileReader, ReadsTextsNumbersAndLineEnds) {
  ScratchDirectory dir;
  WriteFile("f.txt", "abcdefgh  1.5\r\nxy\r\n\t -2E1 rest\r\n");
  auto file = TextFileReader::Open("f.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ReadText(4), "abcd");
  EXPECT_EQ(file->ReadText(20), "efgh  1.5");  // stops before the carriage return
  file->ReadLn();
  EXPECT_EQ(file->ReadText(20), "xy");
  EXPECT_DOUBLE_EQ(file->ReadReal(), -20.0);  // skips line ends, tabs and blanks
  EXPECT_EQ(file->LineNumber(), 3);
  file->ReadLn();
  EXPECT_TRUE(file->Eof());
  EXPECT_DOUBLE_EQ(file->ReadReal(), 0.0);  // nothing left: 0
}

TEST(TextFileReader, CtrlZEndsTheFile) {
  ScratchDirectory dir;
  WriteFile("f.txt",
            "ab\r\n\x1a"
            "cd\r\n");
  auto file = TextFileReader::Open("f.txt");
  ASSERT_TRUE(file);
  file->ReadLn();
  EXPECT_TRUE(file->Eof());
}

TEST(TextFileReader, UnreadableNumberIsRuntimeError106OnTheLineOfItsRecord) {
  ScratchDirectory dir;
  // The third record is a short line: its number is looked for on the fourth line.
  WriteFile("f.txt", "1\r\n2\r\nab\r\nx3\r\n");
  auto file = TextFileReader::Open("f.txt");
  ASSERT_TRUE(file);
  EXPECT_DOUBLE_EQ(file->ReadReal(), 1.0);
  file->ReadLn();
  EXPECT_DOUBLE_EQ(file->ReadReal(), 2.0);
  file->ReadLn();
  EXPECT_EQ(file->ReadText(20), "ab");
  try {
    file->ReadReal();
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code(), 106);
    EXPECT_EQ(error.Message(), "Runtime error 106 at f.txt line 3.");
  }
}

TEST(TextFileReader, MissingFileGivesTheOsError) {
  ScratchDirectory dir;
  int error = 0;
  EXPECT_FALSE(TextFileReader::Open("missing.txt", &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(RuntimeErrorCodes, MappedFromOsErrors) {
  struct Case {
    int osError;
    IoOperation operation;
    int code;
  };
  for (const Case& c : {Case{ENOENT, IoOperation::Open, 2}, Case{ENOTDIR, IoOperation::Open, 3},
                        Case{EACCES, IoOperation::Open, 5}, Case{EROFS, IoOperation::Write, 5},
                        Case{EIO, IoOperation::Read, 100}, Case{ENOSPC, IoOperation::Write, 101},
                        Case{EIO, IoOperation::Write, 101}, Case{EBADF, IoOperation::Close, 103}}) {
    EXPECT_EQ(RuntimeErrorCodeFor(c.osError, c.operation), c.code) << c.osError;
  }
}

class AtomicSave : public ::testing::TestWithParam<SaveStep> {
 protected:
  void TearDown() override { SetSaveFaultHook({}); }
};

TEST_P(AtomicSave, FailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
  ScratchDirectory dir;
  WriteFile("LIST.DAT", "old contents\r\n");
  const SaveStep failing = GetParam();
  SetSaveFaultHook(
      [failing](SaveStep step, const std::string&) { return step == failing ? ENOSPC : 0; });
  try {
    AtomicFileWriter file("LIST.DAT");
    file.Write(std::string(10000, 'x'));
    file.Commit();
    FAIL() << "the save did not fail";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code(), 101);
    EXPECT_EQ(error.Location(), "LIST.DAT");
  }
  EXPECT_EQ(ReadFile("LIST.DAT"), "old contents\r\n");
  EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"LIST.DAT"});
}

INSTANTIATE_TEST_SUITE_P(EveryStep, AtomicSave,
                         ::testing::Values(SaveStep::Create, SaveStep::Write, SaveStep::Flush,
                                           SaveStep::Close, SaveStep::Rename));

#ifndef _WIN32  // the file modes of POSIX; Windows keeps its attributes (tests/win32)
TEST(AtomicFileWriter, ReplacesTheFileAndKeepsItsPermissions) {
  ScratchDirectory dir;
  WriteFile("A.DAT", "old");
  std::filesystem::permissions("A.DAT", std::filesystem::perms(0640));
  {
    AtomicFileWriter file("A.DAT");
    file.Write("new\r\n");
    file.Commit();
  }
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(std::filesystem::status("A.DAT").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"A.DAT"});
}
#endif

}  // namespace
}  // namespace grocer
