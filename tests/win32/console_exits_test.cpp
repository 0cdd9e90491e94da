// The Windows console's ways out.
#include "console_exits.h"

#include <gtest/gtest.h>

#include "terminal.h"
#include "win32.h"

namespace grocer {
namespace {

// What the filter installed before the program's saw when the fault reached it.
struct Previous {
  bool called = false;
  bool consoleBack = false;
  const EXCEPTION_POINTERS* fault = nullptr;
};
// A crash filter reaches nothing but globals.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
Previous previous;

LONG WINAPI PreviousFilter(EXCEPTION_POINTERS* fault) {
  previous = {.called = true, .consoleBack = !IsConsoleActive(), .fault = fault};
  return EXCEPTION_EXECUTE_HANDLER;
}

TEST(ConsoleExitsTest, TheCrashFilterGivesTheConsoleBackThenChainsToTheOneBefore) {
  ::SetUnhandledExceptionFilter(PreviousFilter);
  const Handle endRequested(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const Handle restored(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const UserConsole console{.input = ::GetStdHandle(STD_INPUT_HANDLE),
                            .inputMode = 0,
                            .screen = nullptr,
                            .endRequested = endRequested.Get(),
                            .restored = restored.Get()};
  InstallConsoleHandlers(console);
  InstallConsoleHandlers(console);  // again: the filter before stays the one chained to
  MarkConsoleActive();
  // The filter the system would call now: the program's.
  const LPTOP_LEVEL_EXCEPTION_FILTER installed = ::SetUnhandledExceptionFilter(nullptr);
  ASSERT_NE(installed, nullptr);
  ASSERT_NE(installed, PreviousFilter);

  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  CONTEXT context{};
  EXCEPTION_POINTERS fault{&record, &context};
  EXPECT_EQ(installed(&fault), EXCEPTION_EXECUTE_HANDLER) << "the answer of the one before";
  EXPECT_TRUE(previous.called);
  EXPECT_TRUE(previous.consoleBack) << "the console is given back first";
  EXPECT_EQ(previous.fault, &fault);
  EXPECT_EQ(::WaitForSingleObject(restored.Get(), 0), WAIT_OBJECT_0);
  RemoveConsoleHandlers();
}

}  // namespace
}  // namespace grocer
