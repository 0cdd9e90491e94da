/*
 * Checks menu choice 4, which lists the current grocery list on the screen or the printer, by
 * running the program with scripted keys. The tests write the list file from ListEntry values, run
 * the keys, and compare named screens or the printed bytes with expected text. LineText formats an
 * entry once for both outputs: ListScreen indents it inside the frame, and PrintedLine puts "Buy"
 * in front. Lines that need rounding are spelled out in the tests instead. The printer tests join
 * title, group headings, lines and closing block in the order they should be printed.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "list_scenario.h"
#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::ListEntry;
using testing::ListFileBytes;
using testing::ListingRow;
using testing::ScreenMatches;
using testing::WriteFile;

// TitleBlock repeats this name as plain text, so the two have to change together.
const std::string ListName = "10-14-87.DAT";
const std::string Rule(79, '=');
// Built from Rule, which must stay defined above it: objects at namespace scope in one source file
// are initialized in the order of their definitions.
const std::string TitleBlock =
    Rule + "\r\n" + "               Grocery Shopping List For The Week Of 10-14-87.DAT\r\n" + Rule +
    "\r\n" + "\r\n";
// Stands between two groups on the printout, not after the last one.
const std::string DottedLine = "       " + std::string(64, '.') + "\r\n";

// The total is passed in already padded to six characters, as in "  0.00". The form feed at the
// end ejects the last page.
std::string ClosingBlock(const char* total) {
  return "\r\n" + Rule + "\r\n\r\n" + std::string(48, ' ') + " Total Price = " + total + "\r\n" +
         "\f\r\n";
}

// The listings' text of a line whose numbers need no rounding.
std::string LineText(const ListEntry& e) {
  char text[128];
  // The C library usually rounds an exact half to the even number, so a quantity of 0.5 would come
  // out here as " 0" where the program shows " 1". Entries with such quantities therefore need
  // literal text. An entry of Item 001 at 1.00, quantity 1, gives " 1   Item 001             At
  // 1.00  Each Totals    1.00".
  std::snprintf(text, sizeof text, "%2.0f   %-20s At %5.2f  Each Totals  %6.2f", e.quantity,
                e.item.c_str(), e.price, e.price * e.quantity);
  return text;
}

std::string PrintedLine(const ListEntry& e) {
  return "         Buy  " + LineText(e) + "\r\n";
}

// count lines of one group, "Item 001" on, at 1.00 each, quantity 1.
std::vector<ListEntry> OneGroup(const std::string& group, int first, int count) {
  std::vector<ListEntry> entries;
  char name[32];
  // Numbering starts at first, so a second group can carry on from the one before: first 55 and
  // count 2 give Item 055 and Item 056. With price and quantity both 1, the total equals the
  // number of entries.
  for (int i = first; i < first + count; ++i) {
    std::snprintf(name, sizeof name, "Item %03d", i);
    entries.push_back({group, name, 1.0, 1.0});
  }
  return entries;
}

class OutputGroceryListTest : public testing::HeadlessFixture {
 protected:
  // A listing screen of the list: its lines from window row 1, indented by four, the
  // total on row 21 when given.
  static std::vector<std::string> ListScreen(const std::vector<std::string>& lines,
                                             const std::string& total = {}) {
    std::vector<std::string> indented;
    for (const std::string& line : lines)
      indented.push_back("    " + line);
    // An empty total leaves its row blank, which is what a screen followed by another one should
    // look like.
    return testing::ListingScreen(
        "      ╔═════════════════════[Current Grocery List]═════════════════════╗", indented,
        total.empty() ? "" : std::string(39, ' ') + "Total Price = " + total);
  }
  static std::vector<std::string> LineTexts(const std::vector<ListEntry>& entries) {
    std::vector<std::string> texts;
    for (const ListEntry& e : entries)
      texts.push_back(LineText(e));
    return texts;
  }
};

TEST_F(OutputGroceryListTest, ScreenListingCellForCell) {
  // The half quantity tells the two roundings apart: 3.75 plus 0.5 times 2.00 is 4.75, while a
  // total worked out from the displayed 1 would be 5.75.
  WriteFile(ListName, ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.25, 3},
                                     {"Dairy", "Eggs, 1 dozen", 2.0, 0.5}}));
  EXPECT_EQ(RunProgramFromMenu("4S<@listing><Enter>0"), 0);
  // 0.5 shows as 1; its line total and the grand total use 0.5.
  EXPECT_TRUE(ScreenMatches(ScreenAt("listing"),
                            ListScreen({" 3   Whole Wheat Bread    At  1.25  Each Totals    3.75",
                                        " 1   Eggs, 1 dozen        At  2.00  Each Totals    1.00"},
                                       "  4.75")));
  // Attributes are checked cell by cell. The prompt starts at column 29, so "ENTER" is at 33 and
  // "to continue" at 39.
  const CellGrid& listing = GridAt("listing");
  EXPECT_EQ(listing[0][6].attr, 0x0F) << "frame";
  EXPECT_EQ(listing[1][12].attr, 0x0F) << "line";
  EXPECT_EQ(listing[22][29].attr, 0x0F) << "Hit";
  EXPECT_EQ(listing[22][33].attr, 0x8B) << "blinking ENTER";
  EXPECT_EQ(listing[22][39].attr, 0x0F) << "to continue";
  EXPECT_TRUE(ScreenRows().empty()) << "the screen is left clear";
}

TEST_F(OutputGroceryListTest, ScreensOfZeroTwentyAndTwentyOneLines) {
  // An empty list still gets one screen, with a total of zero and a wait for Enter.
  WriteFile(ListName, "");
  EXPECT_EQ(RunProgramFromMenu("4S<@listing><Enter>0"), 0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("listing"), ListScreen({}, "  0.00")));

  platform_ = HeadlessPlatform();
  // Twenty lines fill rows 1 to 20 and the total fits on row 21, so no second screen may follow.
  const auto twenty = OneGroup("Produce", 1, 20);
  WriteFile(ListName, ListFileBytes(twenty));
  EXPECT_EQ(RunProgramFromMenu("4S<@listing><Enter>0"), 0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("listing"), ListScreen(LineTexts(twenty), " 20.00")));
  EXPECT_EQ(Platform().KeysLeft(), 0u) << "one wait only";

  platform_ = HeadlessPlatform();
  const auto twentyOne = OneGroup("Produce", 1, 21);
  WriteFile(ListName, ListFileBytes(twentyOne));
  EXPECT_EQ(RunProgramFromMenu("4S<@first><Enter><@second><Enter>0"), 0);
  const auto texts = LineTexts(twentyOne);
  // The first screen must show no total. The second shows that of the whole list, 21.00, not the
  // 1.00 of its own single line.
  EXPECT_TRUE(ScreenMatches(ScreenAt("first"), ListScreen({texts.begin(), texts.begin() + 20})));
  EXPECT_TRUE(ScreenMatches(ScreenAt("second"), ListScreen({texts[20]}, " 21.00")));
}

// The zero byte is added as a one-character std::string because inside a literal it would end the
// text there. Splitting the key lets the second screen be named before its wait is satisfied by
// the "P".
TEST_F(OutputGroceryListTest, ExtendedKeyAtAWaitPassesOverTheNextScreen) {
  WriteFile(ListName, ListFileBytes(OneGroup("Produce", 1, 21)));
  // <Down> as its two bytes, to name the step between them: the 0 is Esc for the first
  // screen's wait, the "P" is read at the second's; "0" then ends at the menu.
  EXPECT_EQ(RunProgramFromMenu("4S" + std::string(1, '\0') + "<@second>P0"), 0);
  EXPECT_EQ(Platform().KeysLeft(), 0u);
  EXPECT_EQ(ScreenAt("second")[1], ListingRow("    " + LineText(OneGroup("Produce", 21, 1)[0])));
}

TEST_F(OutputGroceryListTest, QuestionTakesEitherCaseAndScanCodes) {
  WriteFile(ListName, ListFileBytes(OneGroup("Produce", 1, 1)));
  struct Case {
    const char* keys;
    bool printed;
  };
  // Del and Down each arrive as a zero byte followed by a letter, "S" for Del and "P" for Down.
  // The question ignores the first byte and takes the letter as its answer, so Del lists on the
  // screen and Down prints. The screen cases need an Enter for the listing's wait; the printer
  // cases go straight back to the menu.
  for (const Case& c :
       {Case{"4<@question>x<Enter><Esc>s<Enter>0", false}, Case{"4<@question>p0", true},
        Case{"4<@question><Del><Enter>0", false}, Case{"4<@question><Down>0", true}}) {
    // The list file is written once before the loop; only the platform is renewed, so that the
    // printed bytes and remaining keys belong to this case alone.
    platform_ = HeadlessPlatform();
    EXPECT_EQ(RunProgramFromMenu(c.keys), 0) << c.keys;
    EXPECT_EQ(ScreenAt("question")[9],
              "         Output Grocery List to Screen or Printer ?   (S/P)")
        << c.keys;
    EXPECT_EQ(Platform().Printed().empty(), !c.printed) << c.keys;
    EXPECT_EQ(Platform().KeysLeft(), 0u) << c.keys;
  }
}

TEST_F(OutputGroceryListTest, ThePrinterGetsTheListingWhileTheScreenShowsPrinting) {
  WriteFile(ListName, ListFileBytes(OneGroup("Produce", 1, 3)));
  EXPECT_EQ(RunProgramFromMenu("4p0"), 0);
  ASSERT_EQ(Platform().DrawnAtPrinterFlushes().size(), 1u);
  EXPECT_TRUE(testing::ShowsOnlyPrinting(Platform().DrawnAtPrinterFlushes()[0]));
}

// Without any line neither the title nor a group heading is printed.
TEST_F(OutputGroceryListTest, PrintoutOfAnEmptyListIsTheClosingBlock) {
  WriteFile(ListName, "");
  EXPECT_EQ(RunProgramFromMenu("4P0"), 0);
  EXPECT_EQ(Platform().Printed(), ClosingBlock("  0.00"));
}

TEST_F(OutputGroceryListTest, PrintoutOfSeveralGroups) {
  // Headings are centered by the length of the name, (78 - length) / 2 rounded down: 36 blanks for
  // Bakery and for Dairy, 29 for the 20 letters of the frozen group, 37 for Meat. The name is then
  // padded to 20. The total adds the unrounded line totals: 2.58 + 0.25 + 2.00 + 6.20 + 125.00 =
  // 136.03.
  WriteFile(ListName, ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.29, 2},
                                     {"Bakery", "Dinner Rolls", 0.5, 0.5},
                                     {"Dairy", "Eggs, 1 dozen", 2.0, 1},
                                     {"Frozen Foods & Icecr", "Vanilla, 1 qt", 3.1, 2},
                                     {"Meat", "Ground Beef, 1 lb", 125, 1}}));
  EXPECT_EQ(RunProgramFromMenu("4P0"), 0);
  EXPECT_EQ(Platform().Printed(),
            TitleBlock +                                                 //
                std::string(36, ' ') + "Bakery              \r\n\r\n" +  //
                "         Buy   2   Whole Wheat Bread    At  1.29  Each Totals    2.58\r\n" +
                "         Buy   1   Dinner Rolls         At  0.50  Each Totals    0.25\r\n" +
                DottedLine +                                             //
                std::string(36, ' ') + "Dairy               \r\n\r\n" +  //
                "         Buy   1   Eggs, 1 dozen        At  2.00  Each Totals    2.00\r\n" +
                DottedLine +                                             //
                std::string(29, ' ') + "Frozen Foods & Icecr\r\n\r\n" +  //
                "         Buy   2   Vanilla, 1 qt        At  3.10  Each Totals    6.20\r\n" +
                DottedLine +                                             //
                std::string(37, ' ') + "Meat                \r\n\r\n" +  //
                "         Buy   1   Ground Beef, 1 lb    At 125.00  Each Totals  125.00\r\n" +
                ClosingBlock("136.03"));
}

// A page break is a form feed, the title block and the heading of the group being printed, without
// a dotted line. The total runs on over the break, so it covers both pages.
TEST_F(OutputGroceryListTest, PageBreaks) {
  const std::string produceHeading = std::string(35, ' ') + "Produce             \r\n\r\n";
  const std::string dairyHeading = std::string(36, ' ') + "Dairy               \r\n\r\n";
  auto printed = [](const std::vector<ListEntry>& entries) {
    std::string bytes;
    for (const ListEntry& e : entries)
      bytes += PrintedLine(e);
    return bytes;
  };
  {
    // One group of 60: lines 1-55 on the first page, 56-60 under the title and the
    // heading again.
    const auto lines = OneGroup("Produce", 1, 60);
    WriteFile(ListName, ListFileBytes(lines));
    EXPECT_EQ(RunProgramFromMenu("4P0"), 0);
    EXPECT_EQ(Platform().Printed(),
              TitleBlock + produceHeading + printed({lines.begin(), lines.begin() + 55}) +
                  "\f\r\n" + TitleBlock + produceHeading +
                  printed({lines.begin() + 55, lines.end()}) + ClosingBlock(" 60.00"));
  }
  {
    // A group starting with the line counted 57 gets its dotted line and heading on the
    // same page, which then holds 60 counted lines.
    platform_ = HeadlessPlatform();
    // 54 Produce lines leave room for just one Dairy line on the first page. Item 056 then opens
    // the second page under a repeated Dairy heading, although its group had already begun.
    auto lines = OneGroup("Produce", 1, 54);
    const auto dairy = OneGroup("Dairy", 55, 2);
    lines.insert(lines.end(), dairy.begin(), dairy.end());
    WriteFile(ListName, ListFileBytes(lines));
    EXPECT_EQ(RunProgramFromMenu("4P0"), 0);
    EXPECT_EQ(Platform().Printed(),
              TitleBlock + produceHeading + printed({lines.begin(), lines.begin() + 54}) +
                  DottedLine + dairyHeading + PrintedLine(lines[54]) + "\f\r\n" + TitleBlock +
                  dairyHeading + PrintedLine(lines[55]) + ClosingBlock(" 56.00"));
  }
}

}  // namespace
}  // namespace grocer
