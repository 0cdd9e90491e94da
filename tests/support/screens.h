// The program's screens as tests expect them, row by row (trailing blanks left out, as
// ScreenMatches compares): the main menu, the paged item forms and the listing window,
// and the areas of the screen a test reads inside them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console.h"

namespace grocer::testing {

// The main menu, row for row.
std::vector<std::string> MainMenuScreen();

// The text area of the item forms' window, whose frame is (12, 2)-(66, 23).
inline constexpr Rect ItemFormArea{.left = 13, .top = 3, .right = 65, .bottom = 22};
// The item numbers on the rows of a form page (window columns 10-15), top to bottom.
std::vector<int> ItemNumbersOnPage(const std::vector<std::string>& area);
// A paged item form (options 1, 2, 3, 5 and 6): the heading on row 1, the window's frame
// from (12, 2) to (66, 23) with topEdge as its top row (the title centred in it), the
// rows inside it from its first (each at most ItemFormArea's 53 columns), and the key
// line on row 24.
std::vector<std::string> ItemFormScreen(std::string_view heading, std::string_view topEdge,
                                        const std::vector<std::string>& rows);

// A row of the listing window of options 4 and 8: its frame's sides around 64 columns.
std::string ListingRow(std::string text);
// The listing window, frame (7, 1)-(72, 24): topEdge as its top row, the lines from its
// first row, lastLine on row 21 when given, and "Hit ENTER to continue..." on row 22.
std::vector<std::string> ListingScreen(std::string_view topEdge,
                                       const std::vector<std::string>& lines,
                                       const std::string& lastLine = {});

}  // namespace grocer::testing
