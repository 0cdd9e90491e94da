/*
 * Tests reading text files by fields and lines, the run-time errors that come out of it, the
 * version that identifies a file's contents, and saves that replace a file whole or not at all.
 * Small files are real ones in a ScratchDirectory, declared first in a test so that relative names
 * land there. Inputs too large to write out come from LongFile, which makes bytes on demand and
 * counts them, so a test can bound how far the reader went. Save failures are injected through a
 * hook that stays set until it is cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "atomic_writer.h"
#include "errors.h"
#include "scenario.h"
#include "text_reader.h"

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
  // The literal is split because c and d are hex digits: unsplit, "\x1acd" would be taken as one
  // escape.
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

// The bytes of a file that is not there: count bytes of lines, given a piece at a time,
// with a count of what was taken.
class LongFile : public TextFileReader::Source {
 public:
  // The counter belongs to the caller because the reader owns this source. It must start at 0 and
  // outlive the reader, and line must not be empty, since its size is used as a divisor.
  LongFile(std::string line, std::size_t count, std::size_t* taken)
      : line_(std::move(line)), left_(line_.size() * count), taken_(taken) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, left_);
    // The count taken so far is also the position in the repeated line, so a piece that ends in
    // mid-line is carried on correctly by the next one.
    for (std::size_t i = 0; i < n; ++i)
      buffer[i] = line_[(*taken_ + i) % line_.size()];
    left_ -= n;
    *taken_ += n;
    return n;
  }

 private:
  std::string line_;
  std::size_t left_;
  std::size_t* taken_;
};

TEST(TextFileReader, TakesWhatIsReadAndAPieceToKnowThereIsMore) {
  std::size_t taken = 0;
  const std::string line = "Dairy               Milk, 1 gal          3.5900000000E+00\r\n";
  // The line is 59 bytes, so the source stands for 118,000,000, of which the 180 records read
  // below need only 10,620.
  TextFileReader file("BIG.DTA", std::make_unique<LongFile>(line, 2'000'000, &taken), {});
  for (int i = 0; i < 180; ++i) {
    ASSERT_FALSE(file.Eof());
    EXPECT_EQ(file.ReadText(20), "Dairy               ");
    EXPECT_EQ(file.ReadText(20), "Milk, 1 gal         ");
    EXPECT_DOUBLE_EQ(file.ReadReal(), 3.59);
    file.ReadLn();
  }
  EXPECT_FALSE(file.Eof());
  EXPECT_LE(taken, 180 * line.size() + TextFileReader::PieceSize);
  EXPECT_FALSE(file.Version().checksum) << "a file read in part has no checksum";
  // Asking for the version may cost one more piece at most; it must not read the rest of the file
  // to get a checksum.
  EXPECT_LE(taken, 180 * line.size() + 2 * TextFileReader::PieceSize);
}

TEST(TextFileReader, AVersionReadToTheEndHasTheChecksumOfAllTheBytes) {
  ScratchDirectory dir;
  // The bytes after the Ctrl-Z are never handed out as text, but the checksum and the size must
  // still cover them.
  const std::string bytes = std::string(5000, 'a') + "\r\n\x1a" + "after the end\r\n";
  WriteFile("f.txt", bytes);
  auto file = TextFileReader::Open("f.txt");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Version().checksum);
  EXPECT_EQ(file->ReadText(6000), std::string(5000, 'a'));
  file->ReadLn();
  ASSERT_TRUE(file->Eof());
  const FileVersion version = file->Version();
  EXPECT_EQ(version.checksum, ChecksumOf(bytes));
  EXPECT_EQ(version.size, bytes.size());
  EXPECT_EQ(version, CurrentFileVersion("f.txt"));
}

TEST(TextFileReader, ANumberLongerThanAnyFileHoldsIsUnreadable) {
  std::size_t taken = 0;
  TextFileReader file("BIG.DTA", std::make_unique<LongFile>("1", 100'000'000, &taken), {});
  try {
    file.ReadReal();
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Message(), "Runtime error 106 at BIG.DTA line 1.");
  }
  // The source is 100,000,000 digits without a line end, so the reader has to give up early
  // instead of gathering them all.
  EXPECT_LE(taken, 4096 + 2 * TextFileReader::PieceSize);
}

// Missing is the one outcome that is no run-time error: the reader is nothing, and the
// version one that does not exist.
TEST(TextFileReader, AMissingFileIsNothing) {
  ScratchDirectory dir;
  EXPECT_FALSE(TextFileReader::Open("missing.txt"));
  EXPECT_FALSE(CurrentFileVersion("missing.txt").exists);
}

TEST(RuntimeErrorCodes, MappedFromOsErrors) {
  struct Case {
    int osError;
    IoOperation operation;
    int code;
  };
  // The operation counts as well as the OS error: EIO gives 100 on a read but 101 on a write.
  for (const Case& c : {Case{ENOENT, IoOperation::Open, 2}, Case{ENOTDIR, IoOperation::Open, 3},
                        Case{EACCES, IoOperation::Open, 5}, Case{EROFS, IoOperation::Write, 5},
                        Case{EIO, IoOperation::Read, 100}, Case{ENOSPC, IoOperation::Write, 101},
                        Case{EIO, IoOperation::Write, 101}, Case{EBADF, IoOperation::Close, 103}}) {
    EXPECT_EQ(RuntimeErrorCodeFor(c.osError, c.operation), c.code) << c.osError;
  }
}

class AtomicSave : public ::testing::TestWithParam<SaveStep> {
 protected:
  // Runs even after a failed assertion, so a hook left by one test cannot make the saves of later
  // ones fail.
  void TearDown() override { SetSaveFaultHook({}); }
};

TEST_P(AtomicSave, FailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
  ScratchDirectory dir;
  WriteFile("LIST.DAT", "old contents\r\n");
  const SaveStep failing = GetParam();
  // Returning 0 lets a step go ahead; any other value is the OS error it fails with. ENOSPC must
  // come out as 101 whichever step it hits.
  SetSaveFaultHook(
      [failing](SaveStep step, const std::string&) { return step == failing ? ENOSPC : 0; });
  try {
    // The writer lives inside the try block, so it is already destroyed when the directory is
    // checked for leftovers.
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
  // A new file commonly gets 0644, so finding 0640 afterwards shows that the mode was carried over
  // from the old file.
  std::filesystem::permissions("A.DAT", std::filesystem::perms(0640));
  {
    AtomicFileWriter file("A.DAT");
    file.Write("new\r\n");
    file.Commit();
  }
  EXPECT_EQ(ReadFile("A.DAT"), "new\r\n");
  EXPECT_EQ(std::filesystem::status("A.DAT").permissions(), std::filesystem::perms(0640));
  // A save that succeeds leaves A.BAK beside the file, whereas the failed ones above must leave
  // only the original name.
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"A.BAK", "A.DAT"}));
}
#endif

}  // namespace
}  // namespace grocer
