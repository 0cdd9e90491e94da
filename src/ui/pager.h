// The screen listings of the list and the database: rows of text in the current text
// window, 20 a page, each page held until a key is pressed.
#pragma once

#include <functional>
#include <string>

namespace grocer {

// The text of row `row` (1 to count) of a listing.
using ListingRowText = std::function<std::string(int row)>;

// Lists rows 1 to count from the given window column, 20 a page. A full page is followed
// by "Hit ENTER to continue..." at (22, 22) and a key, then the window is cleared for
// the next one. The last page gets the prompt too, then drawLastPage (when given) adds
// to it, and a key ends the listing; the window is left as it is.
void ShowPagedListing(int count, int column, const ListingRowText& rowText,
                      const std::function<void()>& drawLastPage = {});
// The blinking "PRINTING" at (35, 10) on a cleared line, while a listing is printed.
void ShowPrintingBanner();

}  // namespace grocer
