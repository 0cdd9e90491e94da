// The terminal's rules every platform shares: when the screen is drawn, what a change of
// size is, and the too-small notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crt.h"
#include "drawing_platform.h"
#include "scenario.h"
#include "terminal_size.h"

namespace grocer {
namespace {

// A platform that logs its calls in order: "draw", "wait", "key", "pause", "locked",
// "tone N", "bell N" (a tone that starts), "print".
class CallLog : public DrawingPlatform {
 public:
  explicit CallLog(std::string keys) : keys_(std::move(keys)) {}
  Date Today() override { return {}; }
  std::size_t MaxAvail() override { return 0; }
  void OpenPrinter() override {}
  void PrinterWrite(std::string_view /*text*/) override {}
  // Keys already taken in (typed ahead) before the first read.
  void TypeAhead(std::size_t count) { ready_ = count; }
  std::vector<std::string> calls;

 protected:
  void Draw() override { calls.emplace_back("draw"); }
  bool KeyReady() override { return ready_ > 0; }
  void WaitForKeys() override {
    calls.emplace_back("wait");
    // With "ab" and nothing taken yet this makes ready_ 2, so the second read finds KeyReady()
    // true and logs neither a draw nor a wait.
    ready_ = keys_.size() - next_;  // all at once, as a paste comes
  }
  std::uint8_t TakeKey() override {
    calls.emplace_back("key");
    // Both steps are unchecked: ready_ is unsigned and would wrap below 0, and next_ would run
    // past the script. TypeAhead must therefore not promise more keys than keys_ holds.
    --ready_;
    return static_cast<std::uint8_t>(keys_[next_++]);
  }
  void Pause(int milliseconds) override {
    calls.push_back("pause " + std::to_string(milliseconds));
  }
  // The time is left out of the log, so WaitForOtherCopy(100) shows up as a bare "locked".
  void WaitWhileLocked(int /*milliseconds*/) override { calls.emplace_back("locked"); }
  void Tone(int hertz, bool starts) override {
    calls.push_back((starts ? "bell " : "tone ") + std::to_string(hertz));
  }
  void SendToPrinter() override { calls.emplace_back("print"); }

 private:
  // next_ indexes the first key of keys_ not yet taken, and ready_ counts the keys from there on
  // that can be taken without waiting.
  std::string keys_;
  std::size_t next_ = 0;
  std::size_t ready_ = 0;
};

using Calls = std::vector<std::string>;

// Each case makes public calls on a log of its own and compares the complete sequence, so an extra
// draw fails it just as a missing or late one does.
TEST(DrawingRulesTest, DrawnBeforeEveryBlockingWaitTheBellAndThePrinter) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; what a case needs it
    // gets from the CallLog passed in.
    void (*run)(CallLog&);
    Calls calls;
  };
  const Case cases[] = {
      {"a key read", [](CallLog& p) { p.ReadKey(); }, {"draw", "wait", "key"}},
      {"keys typed ahead are handed out without a draw",
       [](CallLog& p) {
         p.TypeAhead(2);
         p.ReadKey();
         p.ReadKey();
       },
       {"key", "key"}},
      {"a paste: one wait, one draw",
       [](CallLog& p) {
         p.ReadKey();
         p.ReadKey();
       },
       {"draw", "wait", "key", "key"}},
      {"a delay", [](CallLog& p) { p.Delay(50); }, {"draw", "pause 50"}},
      {"a wait for another copy", [](CallLog& p) { p.WaitForOtherCopy(100); }, {"draw", "locked"}},
      {"a tone: drawn when it starts, not when it changes or stops",
       [](CallLog& p) {
         p.Sound(800);
         p.Sound(400);
         p.NoSound();
         // NoSound ended the tone, so the same 800 counts as a start again and brings a second
         // draw and bell, while the 400 above only changed a sounding tone.
         p.Sound(800);
       },
       {"draw", "bell 800", "tone 400", "tone 0", "draw", "bell 800"}},
      {"the printer", [](CallLog& p) { p.PrinterFlush(); }, {"draw", "print"}},
  };
  for (const Case& c : cases) {
    // A new platform for each case keeps keys and tone state from carrying over. Two keys cover
    // the longest case.
    CallLog platform("ab");
    c.run(platform);
    EXPECT_EQ(platform.calls, c.calls) << c.what;
  }
}

TEST(SizeWatchTest, OnlyANewSizeIsAChange) {
  SizeWatch watch;
  EXPECT_TRUE(watch.Changed({.cols = 80, .rows = 25})) << "the first size read";
  EXPECT_FALSE(watch.Changed({.cols = 80, .rows = 25})) << "an event of the same size";
  EXPECT_FALSE(watch.Changed({.cols = 80, .rows = 25}));
  EXPECT_TRUE(watch.Changed({.cols = 100, .rows = 30}));
  EXPECT_FALSE(watch.Changed({.cols = 100, .rows = 30}));
  // Fits() answers for the size last given to Changed: 100x30 is larger than needed, while 80x24
  // below is one row short.
  EXPECT_TRUE(watch.Fits());
  EXPECT_TRUE(watch.Changed({.cols = 80, .rows = 24}));
  EXPECT_FALSE(watch.Fits());
  EXPECT_EQ(watch.Size(), (TerminalSize{.cols = 80, .rows = 24}));
}

TEST(TooSmallNoticeTest, NamesBothSizesCutToTheWidth) {
  EXPECT_EQ(TooSmallNotice({.cols = 80, .rows = 24}), "Needs 80x25 - now 80x24");
  EXPECT_EQ(TooSmallNotice({.cols = 79, .rows = 25}), "Needs 80x25 - now 79x25");
  // "Needs 80x25" is exactly 11 characters, so a width of 11 keeps just that much of the notice,
  // and a width of 0 leaves nothing.
  EXPECT_EQ(TooSmallNotice({.cols = 11, .rows = 5}), "Needs 80x25");
  EXPECT_EQ(TooSmallNotice({.cols = 0, .rows = 0}), "");
}

// A terminal's sizes in turn, one per wait; "drawn over" where the wait repainted it.
struct ScriptedTerminal {
  struct Wait {
    TerminalSize size;
    bool drawnOver;
  };
  TerminalSize size;
  std::vector<Wait> waits;
  std::vector<std::string> shown;
  std::size_t next = 0;

  // The qualified name is needed: inside this struct a plain Fits would find the member, not the
  // free function.
  bool Fits() const { return grocer::Fits(size); }
  void ShowTooSmall() { shown.push_back(TooSmallNotice(size)); }
  bool WaitWhileTooSmall() {
    // The new size is in place before the call returns, so the next Fits() and ShowTooSmall()
    // speak of it. at() throws once the script runs out, which ends a loop that waits too often
    // instead of letting it spin.
    size = waits.at(next).size;
    return waits.at(next++).drawnOver;
  }
};

TEST(SitOutTooSmallTest, TheNoticeIsShownAgainOnlyWhereTheTerminalWasDrawnOver) {
  ScriptedTerminal fits{.size = {.cols = 80, .rows = 25}, .waits = {}, .shown = {}, .next = 0};
  // With no waits scripted, even a single wait would throw, so this also shows that a terminal
  // that fits is not waited on.
  SitOutTooSmall(fits);
  EXPECT_TRUE(fits.shown.empty());

  ScriptedTerminal small{.size = {.cols = 80, .rows = 24},
                         .waits = {{{.cols = 80, .rows = 24}, false},  // a key, a same-size event
                                   {{.cols = 70, .rows = 24}, true},
                                   {{.cols = 70, .rows = 24}, true},  // back from a stop
                                   {{.cols = 80, .rows = 25}, true}},
                         .shown = {},
                         .next = 0};
  // The first notice comes before any wait. The first wait leaves it intact, so nothing is added;
  // the second and third drew over it, so 70x24 is shown twice; after the fourth the size fits and
  // the loop ends. Four waits give three notices.
  SitOutTooSmall(small);
  EXPECT_EQ(small.next, 4u);
  EXPECT_EQ(small.shown,
            (std::vector<std::string>{"Needs 80x25 - now 80x24", "Needs 80x25 - now 70x24",
                                      "Needs 80x25 - now 70x24"}));
}

// The headless platform records what it drew: a screen written after the last draw is in
// no record.
class HeadlessDrawingTest : public testing::HeadlessFixture {};

TEST_F(HeadlessDrawingTest, RecordsWhatWasDrawnNotTheConsoleLater) {
  SetKeys("a");
  GotoXY(Position{.col = 1, .row = 1});
  Write("drawn");
  ReadKey();
  // Written after the key read has returned, so it must be missing from the grid recorded for that
  // read.
  Write(" later");
  Print("x");
  Crt().ClearScreen();
  Write("PRINTING");
  FlushPrinter();
  Write(" after");
  Sound(800);
  Delay(10);
  NoSound();
  ASSERT_EQ(Platform().GridsAtKeys().size(), 1u);
  // Eleven columns are the length of "drawn later", so the six blanks prove that the late text did
  // not slip into the record.
  EXPECT_EQ(ScreenRowsText(Platform().GridsAtKeys()[0])[0].substr(0, 11), "drawn      ");
  ASSERT_EQ(Platform().DrawnAtPrinterFlushes().size(), 1u);
  EXPECT_EQ(ScreenRowsText(Platform().DrawnAtPrinterFlushes()[0])[0].substr(0, 14),
            "PRINTING      ");
  ASSERT_EQ(Platform().GridsAtDelays().size(), 1u);
  // The text written after the flush does appear here, because the screen is drawn again before
  // the delay.
  EXPECT_EQ(ScreenRowsText(Platform().GridsAtDelays()[0])[0].substr(0, 14), "PRINTING after");
  EXPECT_EQ(Platform().Printed(), "x");
}

}  // namespace
}  // namespace grocer
