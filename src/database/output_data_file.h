// Menu option 8: the price database listed on the screen, 20 items a page, or printed.
#pragma once

namespace grocer {

void OutputDataFile();
// Also the first step of adding items, so the user sees the database first.
void ShowDataFile();
void PrintDataFile();

}  // namespace grocer
