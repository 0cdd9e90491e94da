#include "output_grocery_list.h"

#include "crt.h"
#include "error_screen.h"
#include "list_file.h"
#include "numbers.h"
#include "output_question.h"
#include "pager.h"
#include "popup_windows.h"
#include "tables.h"

namespace grocer {

namespace {

// A page break comes before the item line that would be counted as this one.
constexpr int PageBreakCount = 58;
constexpr char FormFeed = '\f';

// Quantity, item, unit price and line total, as both listings show a line.
std::string ListLineText(const ListLineRecord& line) {
  return FixedText(line.Quantity, 2, 0) + "   " + line.FoodItem + " At " +
         FixedText(line.UnitPrice, 5, 2) + "  Each Totals  " +
         FixedText(line.UnitPrice * line.Quantity, 6, 2);
}

void PrintTitleBlock() {
  const std::string rule(79, '=');
  PrintLn(rule);
  PrintLn("               Grocery Shopping List For The Week Of " + Program.ListFileName);
  PrintLn(rule);
  PrintLn();
}

// Centred on about column 40 by the name's length up to its first double blank.
void PrintGroupHeading(const std::string& foodGroup) {
  const auto pair = foodGroup.find("  ");
  const int p = pair == std::string::npos ? 20 : static_cast<int>(pair) + 1;
  PrintLn(std::string(static_cast<std::size_t>(39 - p / 2), ' ') + foodGroup);
  PrintLn();
}

void PrintClosingBlock(double total) {
  PrintLn();
  PrintLn(std::string(79, '='));
  PrintLn();
  PrintLn(std::string(48, ' ') + " Total Price = " + FixedText(total, 6, 2));
}

}  // namespace

void OutputGroceryList() {
  ClrScr();
  const char answer = AskScreenOrPrinter("Output Grocery List to Screen or Printer ?   (S/P) ", 63);
  if (answer == 'S') {
    ShowGroceryList(Program.ListFileName);
  } else {
    PrintGroceryList(Program.ListFileName);
  }
  ClrScr();
}

void ShowGroceryList(const std::string& name) {
  ClrScr();
  const ListFileLoad load = LoadListFile(name);
  // A list that is not there keeps the count of the one shown before.
  if (load.Outcome != LoadOutcome::NotFound) Program.ListLineCount = load.Count;
  ReportListFileLoad(load.Outcome, Program.ListFileName);
  OpenWindow(Rect{.left = 7, .top = 1, .right = 72, .bottom = 24}, White, Black,
             "[Current Grocery List]");
  if (!Program.LoadFailed) {
    // Only the list's last page shows the total, above the prompt.
    ShowPagedListing(
        Program.ListLineCount, 5, [](int line) { return ListLineText(LoadedListLine(line)); },
        [total = load.Total] {
          GotoXY(Position{.col = 40, .row = 21});
          ClrEol();
          Write("Total Price = " + FixedText(total, 6, 2));
        });
  }
  ClrScr();
  CloseWindow();
}

void PrintGroceryList(const std::string& name) {
  int pageLines = 0;
  ClrScr();
  const ListFileLoad load = LoadListFile(name);
  ReportListFileLoad(load.Outcome, Program.ListFileName);
  if (Program.LoadFailed) {
    ClrScr();
    return;
  }
  ShowPrintingBanner();
  std::string previousGroup;
  for (int i = 1; i <= load.Count; ++i) {
    const ListLineRecord line = LoadedListLine(i);
    bool pageBroken = false;
    if (++pageLines >= PageBreakCount) {
      PrintLn(std::string(1, FormFeed));
      pageLines = 1;
      pageBroken = true;
    }
    if (pageLines == 1) PrintTitleBlock();
    if (i == 1 || line.FoodGroup != previousGroup || pageBroken) {
      if (i > 1 && pageLines > 1) {
        ++pageLines;
        PrintLn(std::string(7, ' ') + std::string(64, '.'));
      }
      pageLines += 2;
      PrintGroupHeading(line.FoodGroup);
    }
    PrintLn("         Buy  " + ListLineText(line));
    previousGroup = line.FoodGroup;
  }
  PrintClosingBlock(load.Total);
  TextColor(White);
  PrintLn(std::string(1, FormFeed));
  FlushPrinter();
  ClrScr();
}

}  // namespace grocer
