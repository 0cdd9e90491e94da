#include "grocery_date.h"

#include <string_view>

#include "crt.h"
#include "file_picker.h"
#include "keys.h"
#include "tables.h"
#include "text_reader.h"

namespace grocer {

namespace {

constexpr int PromptRow = 10;
constexpr int FirstDateColumn = 53;
constexpr std::size_t DateLength = 8;
constexpr std::string_view ListExtension = ".DAT";

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() == 1 ? "0" + text : text;
}

void CreateTodaysListIfMissing() {
  CreateEmptyFile(Program.TodayDate + std::string(ListExtension));
}

// Only these can be typed, so a typed name stays in the current directory.
bool IsDateCharacter(std::uint8_t key) {
  return key == '-' || (key >= '0' && key <= '9');
}

// What a deleted character leaves behind: the dashes of MM-DD-YY where they belong.
char PlaceholderAt(int column) {
  return column == FirstDateColumn + 2 || column == FirstDateColumn + 5 ? '-' : 'X';
}

void ShowDatePrompt(const std::string& pickedDate) {
  GotoXY(Position{.col = 10, .row = 8});
  ClrEol();
  TextColor(White);
  Write("Hit <ENTER> To Accept Selected Date Or");
  GotoXY(Position{.col = 10, .row = PromptRow});
  ClrEol();
  Write("Enter New Grocery Date  ex.(10-14-87)  :  (");
  Write(pickedDate + ")");
}

// The typed entry over the picked date: typing replaces it, Enter or the eighth
// character ends the entry. An extended key's 0 matches nothing; its scan code counts
// as a typed character.
std::string EnterDate(std::string date) {
  int column = FirstDateColumn;
  std::size_t typed = 0;
  while (typed < DateLength) {
    GotoXY(Position{.col = column, .row = PromptRow});
    const std::uint8_t key = ReadKey();
    if (key == EnterKey) {
      typed = DateLength;
    } else if (key == BackspaceKey) {
      if (column > FirstDateColumn) {
        --column;
        --typed;
        date.pop_back();
        GotoXY(Position{.col = column, .row = PromptRow});
        TextColor(White);
        WriteChar(PlaceholderAt(column));
      }
    } else if (IsDateCharacter(key)) {
      if (typed == 0) date.clear();
      date.push_back(static_cast<char>(key));
      WriteChar(static_cast<char>(key));
      ++typed;
      ++column;
    }
  }
  return date;
}

}  // namespace

std::string GetTodayDate() {
  const Date today = CurrentPlatform().Today();
  const std::string year = std::to_string(today.year);
  return TwoDigits(today.month) + "-" + TwoDigits(today.day) + "-" + year.substr(2);
}

void SelectGroceryDate() {
  TextBackground(Black);
  ClrScr();
  Program.ListFileName.clear();
  CreateTodaysListIfMissing();
  GotoXY(Position{.col = 10, .row = PromptRow});
  ClrEol();
  WriteLn("Use arrow keys to view or select previous grocery dates");
  std::string date = PickFile("*.DAT", PickerColors{.BoxAttr = LightCyan, .ListAttr = White},
                              Position{.col = 35, .row = 14}, 23, Shadow::Drawn)
                         .substr(0, DateLength);
  ShowDatePrompt(date);
  date = EnterDate(date);
  BindFileNames(date + std::string(ListExtension));
  ClrScr();
}

void BindFileNames(const std::string& listFileName) {
  Program.ListFileName = listFileName;
}

}  // namespace grocer
