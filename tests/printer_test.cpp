#include "printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "pipe_spooler.h"
#include "scenario.h"

namespace grocer {
namespace {

using namespace std::chrono_literals;
using testing::PipeSpooler;
using testing::ReadFile;
using testing::ScratchDirectory;
using testing::SpooledPrinter;
using testing::WriteFile;

const std::string FirstListing = "Food Group\r\n  Bagels  2.99\r\n\f\r\n";
const std::string SecondListing = "Grocery Shopping List\r\n  Buy  2   Milk\r\n\f\r\n";

void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Print(LinePrinter& printer, const std::string& listing,
           const LinePrinter::Pause& pause = Sleep) {
  printer.Write(listing);
  printer.Flush(pause);
}

// What run-time error 160 says of a printer out of reach, and of a pipe that nothing reads.
const std::string NotReady = "Runtime error 160 at LPT1.";
const std::string NothingReads =
    "Runtime error 160 at LPT1 (a pipe nothing reads: run grocer-spool, or rm LPT1).";

// Printing that must end in run-time error 160 with the message given; returns how long
// it waited.
int PrintExpecting160(LinePrinter& printer, const std::string& listing,
                      const std::string& message) {
  int waitedMs = 0;
  try {
    Print(printer, listing, [&](int milliseconds) { waitedMs += milliseconds; });
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Message(), message);
  }
  return waitedMs;
}

TEST(LinePrinter, AFileGetsEveryListingAppendedByteForByte) {
  ScratchDirectory dir;
  WriteFile("LPT1", "printed before\r\n");
  LinePrinter printer;
  printer.Open();
  Print(printer, FirstListing);
  EXPECT_EQ(ReadFile("LPT1"), "printed before\r\n" + FirstListing);
  Print(printer, SecondListing);
  EXPECT_EQ(ReadFile("LPT1"), "printed before\r\n" + FirstListing + SecondListing);
}

TEST(LinePrinter, APipeGetsEachListingAsOneJobWhileTheProgramGoesOn) {
  SpooledPrinter spooled(3);
  Print(spooled.Printer(), FirstListing);
  EXPECT_EQ(spooled.Spooler().WaitForJobs(1), std::vector<std::string>{FirstListing});
  Print(spooled.Printer(), SecondListing);
  Print(spooled.Printer(), FirstListing);
  EXPECT_EQ(spooled.Spooler().WaitForJobs(3),
            (std::vector<std::string>{FirstListing, SecondListing, FirstListing}));
}

TEST(LinePrinter, ListingsPrintedBackToBackStayApartWhenTheSpoolerIsSlow) {
  SpooledPrinter spooled(2, 200ms);
  Print(spooled.Printer(), FirstListing);
  Print(spooled.Printer(), SecondListing);  // the spooler has not read the first one yet
  EXPECT_EQ(spooled.Spooler().WaitForJobs(2),
            (std::vector<std::string>{FirstListing, SecondListing}));
}

TEST(LinePrinter, ASpoolerThatDoesNotComeBackIsError160AfterABoundedWait) {
  SpooledPrinter spooled(1);
  Print(spooled.Printer(), FirstListing);
  spooled.Spooler().WaitUntilDone();
  EXPECT_EQ(PrintExpecting160(spooled.Printer(), SecondListing, NothingReads),
            LinePrinter::ReaderWaitMs);
}

// The spooler gone while the program held the pipe open: the listing's first write finds
// nothing that reads it, at once.
TEST(LinePrinter, APipeWhoseReaderWentAwayIsError160SayingSo) {
  ScratchDirectory dir;
  ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
  const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  LinePrinter printer;
  printer.Open();
  ::close(reader);
  // As the program does: a lost reader is a failed write, not the end of the process.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(PrintExpecting160(printer, FirstListing, NothingReads), 0);
  std::signal(SIGPIPE, previous);
}

TEST(LinePrinter, TheBreakKeyEndsTheWaitForASpooler) {
  SpooledPrinter spooled(1);
  Print(spooled.Printer(), FirstListing);
  spooled.Spooler().WaitUntilDone();
  EXPECT_THROW(Print(spooled.Printer(), SecondListing, [](int) { throw ProgramExit{130}; }),
               ProgramExit);
}

TEST(LinePrinter, AMissingLpt1IsCreatedEmpty) {
  ScratchDirectory dir;
  LinePrinter printer;
  printer.Open();
  EXPECT_EQ(ReadFile("LPT1"), "");
  Print(printer, FirstListing);
  EXPECT_EQ(ReadFile("LPT1"), FirstListing);
}

// A printer switched off or unplugged behind a link: the program starts, printing is
// error 160 at once, and nothing is ever created through the link. Once the printer is
// there, the next listing reaches it.
TEST(LinePrinter, APrinterOutOfReachIsError160WhenPrintedAndNothingIsCreated) {
  struct Case {
    const char* what;
    const char* target;
  };
  for (const Case& c : {Case{"a folder that is not there", "usb/lp0"},
                        Case{"a device that is not in its folder", "devices/lp0"}}) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    ASSERT_EQ(::mkdir("devices", 0755), 0);
    ASSERT_EQ(::symlink(c.target, "LPT1"), 0);
    LinePrinter printer;
    printer.Open();
    EXPECT_EQ(PrintExpecting160(printer, FirstListing, NotReady), 0);
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"LPT1", "devices"}));
    EXPECT_TRUE(std::filesystem::is_empty("devices"));
    std::filesystem::create_directories(std::filesystem::path(c.target).parent_path());
    WriteFile(c.target, "");  // switched on
    Print(printer, SecondListing);
    EXPECT_EQ(ReadFile(c.target), SecondListing);
  }
}

// A device file whose driver is not there (a printer port without its module), as root
// can make one: no device behind it is a printer out of reach too.
TEST(LinePrinter, ADeviceWithNothingBehindItIsError160WhenPrinted) {
  ScratchDirectory dir;
  constexpr unsigned LocalUseMajor = 240;  // reserved for local use, no driver
  if (::mknod("lp0", S_IFCHR | 0600, makedev(LocalUseMajor, 0)) != 0)
    GTEST_SKIP() << "making a device file needs root";
  ASSERT_EQ(::symlink("lp0", "LPT1"), 0);
  LinePrinter printer;
  printer.Open();
  EXPECT_EQ(PrintExpecting160(printer, FirstListing, NotReady), 0);
}

TEST(LinePrinter, APipeWithNoSpoolerAtStartUpGetsItsListingOnceOneReads) {
  ScratchDirectory dir;
  ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
  LinePrinter printer;
  printer.Open();  // no error: the spooler may come later
  PipeSpooler spooler(1);
  Print(printer, FirstListing);
  EXPECT_EQ(spooler.WaitForJobs(1), std::vector<std::string>{FirstListing});
  spooler.WaitUntilDone();
  EXPECT_EQ(PrintExpecting160(printer, SecondListing, NothingReads), LinePrinter::ReaderWaitMs);
}

// LPT1 replaced while the program runs (grocer-spool taking over the empty file the
// program made, the user removing a pipe): each listing goes to what it is now.
TEST(LinePrinter, EachListingGoesToWhatLpt1IsWhenItIsPrinted) {
  ScratchDirectory dir;
  LinePrinter printer;
  printer.Open();
  Print(printer, FirstListing);
  ASSERT_EQ(::unlink("LPT1"), 0);
  ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
  {
    PipeSpooler spooler(1);
    Print(printer, SecondListing);
    EXPECT_EQ(spooler.WaitForJobs(1), std::vector<std::string>{SecondListing});
  }
  ASSERT_EQ(::unlink("LPT1"), 0);
  Print(printer, FirstListing);
  EXPECT_EQ(ReadFile("LPT1"), FirstListing);
}

// Not the printer's state but the folder's: the program ends before the first screen.
TEST(LinePrinter, AFolderNamedLpt1IsError5AtStartUp) {
  ScratchDirectory dir;
  ASSERT_EQ(::mkdir("LPT1", 0755), 0);
  LinePrinter printer;
  try {
    printer.Open();
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Message(), "Runtime error 005 at LPT1.");
  }
}

}  // namespace
}  // namespace grocer
