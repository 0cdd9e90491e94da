/*
 * Runs the program from its menu with scripted keys and compares what choice 8 puts on the screen
 * or the printer with expected text. A test writes GROCERS.DTA, or leaves it out, before the run;
 * a "<@name>" mark in the key script names a moment whose screen ScreenAt or GridAt returns
 * afterwards. The fixture's helpers build the expected frame and pull item numbers off a page,
 * while the printer tests compare the bytes in Platform().Printed(). Tests that loop over cases
 * replace platform_ before each run, so that one case's output and named screens do not mix with
 * the next.
 */
#include <gtest/gtest.h>

#include "numbers.h"
#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::ListingRow;
using testing::NumberedItems;
using testing::ScreenMatches;
using testing::WriteFile;

class OutputDataFileTest : public testing::HeadlessFixture {
 protected:
  // A listing screen of the database: its lines from window row 1.
  static std::vector<std::string> ContentsScreen(const std::vector<std::string>& lines) {
    return testing::ListingScreen(
        "      ╔═══════════════════════[Database Contents]══════════════════════╗", lines);
  }
  // Item number and name as the listing shows them, row by row of a page.
  std::vector<std::string> ItemNamesOnScreen(std::string_view step) const {
    std::vector<std::string> names;
    const auto rows = ScreenAt(step);
    // Items stand on rows 1 to 20, between the frame's top on row 0 and the prompt on row 22. The
    // size check covers a screen with fewer rows.
    for (std::size_t row = 1; row <= 20 && row < rows.size(); ++row) {
      // The offset counts bytes, not columns: six spaces plus a border character that takes three
      // bytes in UTF-8. A shorter row would make substr throw std::out_of_range.
      const std::string inside = rows[row].substr(std::string("      ║").size());
      // Rows without "Item" are passed over, so the test data has to carry that word. Only six
      // characters are kept, which is the right-aligned number: "     1.  ..." gives "     1".
      if (inside.find("Item") != std::string::npos) names.push_back(inside.substr(0, 6));
    }
    return names;
  }
};

const std::string PrintedHeading =
    "-------------------------------------------------------------------------------\r\n"
    "          Food Group             Food Item               Price\r\n"
    "-------------------------------------------------------------------------------\r\n"
    "\r\n";

TEST_F(OutputDataFileTest, QuestionAcceptsOnlySOrPInEitherCase) {
  WriteFile("GROCERS.DTA", "");
  EXPECT_EQ(RunProgramFromMenu("8<@question>x<Esc><F1>s<@listing><Enter>0"), 0);
  const auto question = ScreenAt("question");
  EXPECT_EQ(question[9], "         Output Data File to Screen or Printer ?   (S/P)");
  // x, Esc, and F1 (Esc and ";") are all ignored; "s" answers.
  EXPECT_TRUE(ScreenMatches(ScreenAt("listing"), ContentsScreen({})));
}

TEST_F(OutputDataFileTest, ScreenListingOfTwoItems) {
  WriteFile("GROCERS.DTA", DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29},
                                          {"Meat", "Ground Beef, 1 lb", 125}}));
  EXPECT_EQ(RunProgramFromMenu("8S<@listing><Enter>0"), 0);
  EXPECT_TRUE(ScreenMatches(
      ScreenAt("listing"),
      ContentsScreen({"     1.  Bakery                 Whole Wheat Bread       1.29",
                      "     2.  Meat                   Ground Beef, 1 lb      125.00"})));
  // Text inside the frame starts at column 7, so the 21 blanks before the prompt put "Hit" at 28
  // and "ENTER" at 32.
  const CellGrid& listing = GridAt("listing");
  EXPECT_EQ(listing[22][28].attr, 0x0F);  // "Hit"
  EXPECT_EQ(listing[22][32].attr, 0x8B);  // blinking "ENTER"
}

TEST_F(OutputDataFileTest, EmptyDatabaseShowsAnEmptyWindowWithThePrompt) {
  WriteFile("GROCERS.DTA", "");
  EXPECT_EQ(RunProgramFromMenu("8S<@listing><Enter>0"), 0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("listing"), ContentsScreen({})));
}

// Each pair holds the first and last number expected on a page. 20 and 180 fill their last page
// exactly and must not bring up an empty one after it; 21 leaves a single item for page two.
TEST_F(OutputDataFileTest, PagesOfTwenty) {
  struct Case {
    int items;
    std::vector<std::vector<std::string>> pages;
  };
  for (const Case& c : {
           Case{20, {{"     1", "    20"}}},
           Case{21, {{"     1", "    20"}, {"    21", "    21"}}},
           Case{45, {{"     1", "    20"}, {"    21", "    40"}, {"    41", "    45"}}},
           Case{180,
                {{"     1", "    20"},
                 {"    21", "    40"},
                 {"    41", "    60"},
                 {"    61", "    80"},
                 {"    81", "   100"},
                 {"   101", "   120"},
                 {"   121", "   140"},
                 {"   141", "   160"},
                 {"   161", "   180"}}},
       }) {
    platform_ = HeadlessPlatform();
    WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(c.items)));
    auto pageStep = [](std::size_t page) { return "page " + std::to_string(page + 1); };
    std::string keys = "8S";
    // One named step and one Enter for each expected page: 21 items give "8S<@page 1><Enter><@page
    // 2><Enter>0".
    for (std::size_t page = 0; page < c.pages.size(); ++page)
      keys += "<@" + pageStep(page) + "><Enter>";
    EXPECT_EQ(RunProgramFromMenu(keys + "0"), 0) << c.items;
    for (std::size_t page = 0; page < c.pages.size(); ++page) {
      const auto names = ItemNamesOnScreen(pageStep(page));
      // Has to be an ASSERT, since front() and back() on an empty vector are undefined.
      ASSERT_FALSE(names.empty()) << c.items << " items, page " << page + 1;
      EXPECT_EQ(names.front(), c.pages[page][0]) << c.items << " items, page " << page + 1;
      EXPECT_EQ(names.back(), c.pages[page][1]) << c.items << " items, page " << page + 1;
      EXPECT_EQ(ScreenAt(pageStep(page))[22],
                ListingRow(std::string(21, ' ') + "Hit ENTER to continue..."));
    }
  }
}

TEST_F(OutputDataFileTest, ExtendedKeyAtAPromptPassesOverTheNextPage) {
  // 45 items make three pages, so the two bytes of Down use up the prompts of pages one and two,
  // and the first screen named is the one starting at 41.
  WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(45)));
  // Down is Esc then "P": the second page's prompt is satisfied at once.
  EXPECT_EQ(RunProgramFromMenu("8S<Down><@third><Enter>0"), 0);
  EXPECT_EQ(ItemNamesOnScreen("third").front(), "    41");
}

TEST_F(OutputDataFileTest, MissingDatabaseOnScreen) {
  // Two Enters are needed: one for the error message, one for the empty listing that still follows
  // it.
  EXPECT_EQ(RunProgramFromMenu("8S<@not-found><Enter><@listing><Enter>0"), 0);
  const auto notFound = ScreenAt("not-found");
  // Drawn over the question, which keeps its first 19 columns.
  EXPECT_EQ(notFound[9],
            "         Output Dat<<ERROR>> File GROCERS.DTA was not found in sub-directory");
  EXPECT_EQ(notFound[11], std::string(19, ' ') + "Please put GROCERS.DTA in current sub-directory");
  EXPECT_EQ(notFound[23], std::string(24, ' ') + "Hit ENTER to continue...");
  EXPECT_TRUE(ScreenMatches(ScreenAt("listing"), ContentsScreen({})));
}

TEST_F(OutputDataFileTest, PrintoutOfTwoItems) {
  // The price is padded to five characters, but 125.00 needs six and so ends one column further
  // right than 1.29.
  WriteFile("GROCERS.DTA", DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29},
                                          {"Meat", "Ground Beef, 1 lb", 125}}));
  EXPECT_EQ(RunProgramFromMenu("8p0"), 0);
  EXPECT_EQ(Platform().Printed(),
            PrintedHeading +
                "          Bakery                 Whole Wheat Bread       1.29\r\n"
                "          Meat                   Ground Beef, 1 lb      125.00\r\n"
                "\f\r\n");
}

TEST_F(OutputDataFileTest, ThePrinterGetsTheListingWhileTheScreenShowsPrinting) {
  WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(3)));
  EXPECT_EQ(RunProgramFromMenu("8p0"), 0);
  // Exactly one flush is expected; the ASSERT also guards the [0] below.
  ASSERT_EQ(Platform().DrawnAtPrinterFlushes().size(), 1u);
  EXPECT_TRUE(testing::ShowsOnlyPrinting(Platform().DrawnAtPrinterFlushes()[0]));
}

TEST_F(OutputDataFileTest, PrintoutRepeatsTheHeadingEvery61Items) {
  // Takes the last of i generated items as item i, which holds as long as NumberedItems gives the
  // same item at a position whatever the count.
  auto printedLine = [](int i) {
    const auto item = NumberedItems(i).back();
    return "          " + PadName(item.group) + "   " + PadName(item.item) + "   " +
           FixedText(item.price, 5, 2) + "\r\n";
  };
  for (const int count : {0, 61, 62, 180}) {
    platform_ = HeadlessPlatform();
    WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(count)));
    EXPECT_EQ(RunProgramFromMenu("8P0"), 0);
    std::string expected;
    for (int i = 1; i <= count; ++i) {
      // The heading comes before items 1, 62, 123 and so on: 61 items have one, 62 have two, 180
      // have three. With 0 items the loop adds nothing and only the closing form feed is expected.
      if (i % 61 == 1) expected += PrintedHeading;
      expected += printedLine(i);
    }
    expected += "\f\r\n";
    EXPECT_EQ(Platform().Printed(), expected) << count << " items";
  }
}

TEST_F(OutputDataFileTest, PrintingScreenAndMissingDatabase) {
  // One Enter is enough here, because the printout has no page prompt after the error message.
  EXPECT_EQ(RunProgramFromMenu("8P<@not-found><Enter>0"), 0);
  const auto notFound = ScreenAt("not-found");
  EXPECT_EQ(notFound[9].substr(0, 21), std::string(19, ' ') + "<<");
  // A missing database prints the same bytes as an empty one: the form feed without any heading.
  EXPECT_EQ(Platform().Printed(), "\f\r\n");
}

}  // namespace
}  // namespace grocer
