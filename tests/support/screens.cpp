/*
 * Builds the screens a test expects as rows of UTF-8 text, putting the test's own lines into fixed
 * frames. Both windows fill up to their full height with blank rows, so a test gives only the rows
 * that matter. Inner text is padded before the frame's sides are added, because padding counts
 * bytes and a frame character takes several.
 */
#include "screens.h"

namespace grocer::testing {

namespace {

constexpr std::size_t ItemFormWidth = 53;
constexpr std::size_t ListingWidth = 64;

std::string Padded(std::string text, std::size_t width) {
  // Also cuts text longer than the width. A character of more than one byte counts as several
  // columns here.
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::vector<std::string> MainMenuScreen() {
  const std::string side = "      ║" + std::string(64, ' ') + "║";
  // Six blanks before and seven after leave 51 columns for the text, to match the 64 between the
  // sides.
  auto line = [](const char* text) { return "      ║      " + std::string(text) + "       ║"; };
  return {
      "      ╔═══════════════════════════[Main Menu]══════════════════════════╗",
      side,
      line("Create A Grocery Shopping List....................1"),
      side,
      line("Delete Items From Grocery Shopping List...........2"),
      side,
      line("Add Items To Grocery Shopping List................3"),
      side,
      line("Output Grocery Shopping List......................4"),
      side,
      line("Change Data File Price/Name.......................5"),
      side,
      line("Delete Items From Data File.......................6"),
      side,
      line("Add Items To Data File............................7"),
      side,
      line("Output Data File..................................8"),
      side,
      line("Enter A New Grocery Date..........................9"),
      side,
      line("End Program.......................................0"),
      side,
      side,
      "      ╚════════════════════════════════════════════════════════════════╝",
      "                Enter The Number Of The Desired Function.",
  };
}

std::vector<int> ItemNumbersOnPage(const std::vector<std::string>& area) {
  std::vector<int> numbers;
  for (const std::string& row : area) {
    // Rows come with trailing blanks removed, so a short one has no complete number field; this
    // also keeps substr in range.
    if (row.size() < 15) continue;
    const std::string number = row.substr(9, 6);
    // A blank field is skipped because stoi would throw on it; blanks before a number do no harm,
    // so "    12" gives 12.
    if (number.find_first_not_of(' ') != std::string::npos) numbers.push_back(std::stoi(number));
  }
  return numbers;
}

std::vector<std::string> ItemFormScreen(std::string_view heading, std::string_view topEdge,
                                        const std::vector<std::string>& rows) {
  std::vector<std::string> screen = {std::string(heading), std::string(topEdge)};
  // The window has 20 rows inside its frame, and rows given beyond that are left out. With
  // heading, frame and key line the screen has 24.
  for (std::size_t row = 0; row < 20; ++row)
    screen.push_back("           ║" + Padded(row < rows.size() ? rows[row] : "", ItemFormWidth) +
                     "║");
  screen.emplace_back("           ╚═════════════════════════════════════════════════════╝");
  screen.emplace_back(
      "F1 - Done    PgUp - Previous Page   PgDn - Next Page    ESC - Quit    Move - ↑↓");
  return screen;
}

std::string ListingRow(std::string text) {
  return "      ║" + Padded(std::move(text), ListingWidth) + "║";
}

std::vector<std::string> ListingScreen(std::string_view topEdge,
                                       const std::vector<std::string>& lines,
                                       const std::string& lastLine) {
  std::vector<std::string> screen = {std::string(topEdge)};
  for (std::size_t row = 1; row <= 22; ++row) {
    // The order decides who wins a row: 21 given lines take the place of lastLine, and 22 also
    // that of the prompt.
    if (row <= lines.size()) {
      screen.push_back(ListingRow(lines[row - 1]));
    } else if (row == 21 && !lastLine.empty()) {
      screen.push_back(ListingRow(lastLine));
    } else if (row == 22) {
      screen.push_back(ListingRow(std::string(21, ' ') + "Hit ENTER to continue..."));
    } else {
      screen.push_back(ListingRow(""));
    }
  }
  screen.emplace_back("      ╚════════════════════════════════════════════════════════════════╝");
  return screen;
}

}  // namespace grocer::testing
