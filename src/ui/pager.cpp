/*
 * Writes listings row by row, with the pause placed before the row that no longer fits, so exactly
 * 20 rows wait once, at the end.
 */
#include "pager.h"

#include "crt.h"
#include "error_screen.h"

namespace grocer {

namespace {

constexpr int ListingPageRows = 20;

void ShowContinuePrompt() {
  GotoXY(Position{.col = 22, .row = 22});
  ClrEol();
  TextColor(White);
  WriteHitEnterToContinue();
}

}  // namespace

void ShowPagedListing(int count, int column, const ListingRowText& rowText,
                      const std::function<void()>& drawLastPage) {
  int row = 0;
  for (int i = 1; i <= count; ++i) {
    // Row 21 is held back: the prompt and key come first, then it is drawn as row 1 of the cleared
    // window.
    if (++row > ListingPageRows) {
      ShowContinuePrompt();
      ReadKeyNoEcho();
      ClrScr();
      row = 1;
    }
    GotoXY(Position{.col = column, .row = row});
    ClrEol();
    WriteLn(rowText(i));
  }
  ShowContinuePrompt();
  if (drawLastPage) drawLastPage();
  ReadKeyNoEcho();
}

void ShowPrintingBanner() {
  TextColor(BlinkingLightCyan);
  GotoXY(Position{.col = 35, .row = 10});
  ClrEol();
  WriteLn("PRINTING");
}

}  // namespace grocer
