/*
 * Each listing reloads the database into the shared item table and then walks it from 1 to
 * ItemCount. The screen path hands the pager a function that builds one row on demand. The printer
 * path sends the rows itself, repeats a heading block by count, and flushes at the end.
 */
#include "output_data_file.h"

#include <string>

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "numbers.h"
#include "output_question.h"
#include "pager.h"
#include "popup_windows.h"

namespace grocer {

namespace {

// With the four lines of PrintHeadingBlock this makes 65 printed lines per block.
constexpr int PrintedItemsPerHeading = 61;

std::string ItemNumber(int number) {
  return FixedText(number, 6, 0);
}

std::string PriceText(double price) {
  return FixedText(price, 5, 2);
}

void PrintHeadingBlock() {
  const std::string rule(79, '-');
  PrintLn(rule);
  PrintLn(std::string(10, ' ') + "Food Group" + "             Food Item               Price");
  PrintLn(rule);
  PrintLn();
}

}  // namespace

void OutputDataFile() {
  ClrScr();
  // Any answer but 'S' goes to the printer.
  if (AskScreenOrPrinter("Output Data File to Screen or Printer ?   (S/P) ", 60) == 'S') {
    ShowDataFile();
  } else {
    PrintDataFile();
  }
  ClrScr();
}

void ShowDataFile() {
  Program.ItemCount = 0;
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  ClrScr();
  TextColor(White);
  OpenWindow(Rect{.left = 7, .top = 1, .right = 72, .bottom = 24}, White, Black,
             "[Database Contents]");
  TextBackground(Black);
  ShowPagedListing(Program.ItemCount, 1, [](int i) {
    const ItemRecord& item = Program.ItemTable[i];
    return ItemNumber(i) + ".  " + item.FoodGroup + "   " + item.FoodItem + "   " +
           PriceText(item.UnitPrice);
  });
  ClrScr();
  CloseWindow();
}

void PrintDataFile() {
  int printedLines = 0;
  Program.ItemCount = 0;
  ClrScr();
  ShowPrintingBanner();
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  for (int i = 1; i <= Program.ItemCount; ++i) {
    // The count is raised before the test: item 62 brings it to 62, it wraps to 1, and the heading
    // is printed again above that item.
    if (++printedLines == PrintedItemsPerHeading + 1) printedLines = 1;
    if (printedLines == 1) PrintHeadingBlock();
    const ItemRecord& item = Program.ItemTable[i];
    PrintLn(std::string(10, ' ') + item.FoodGroup + "   " + item.FoodItem + "   " +
            PriceText(item.UnitPrice));
  }
  PrintLn("\f");
  FlushPrinter();
  ClrScr();
}

}  // namespace grocer
