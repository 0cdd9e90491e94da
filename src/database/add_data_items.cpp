#include "add_data_items.h"

#include <string>
#include <string_view>
#include <vector>

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "fields.h"
#include "form_lines.h"
#include "numbers.h"
#include "output_data_file.h"
#include "popup_windows.h"
#include "save_database.h"
#include "tables.h"

namespace grocer {

namespace {

constexpr char HorizontalLine = static_cast<char>(196);

constexpr std::string_view AddItemsKeys =
    "F1 - Accept     PgUp - Accept       PgDn - Accept       ESC - Quit    Move - ";

constexpr int QuestionRow = 13;
constexpr int EntryColumn = 28;
constexpr int GroupRow = 16;
constexpr int ItemRow = 18;
constexpr int PriceRow = 20;
constexpr int PriceWidth = 5;

// The group list: groups 1-8 down column 5 from row 3, the next ones down column 26
// from row 3 to row 12, the last row above the question.
constexpr int FirstColumnGroupCount = 8;
constexpr int ShownGroupCount = FirstColumnGroupCount + 10;

// One name per run of adjacent records of the same group, in table order.
std::vector<std::string> FoodGroupRuns(int count) {
  std::vector<std::string> groups;
  for (int i = 1; i <= count; ++i) {
    const std::string& group = Program.ItemTable[i].FoodGroup;
    if (i == 1 || group != Program.ItemTable[i - 1].FoodGroup) groups.push_back(group);
  }
  return groups;
}

void WriteGroupLine(int k, std::string_view text) {
  if (k <= FirstColumnGroupCount) {
    GotoXY(Position{.col = 5, .row = k + 2});
  } else {
    GotoXY(Position{.col = 26, .row = k - 6});
  }
  WriteLn(text);
}

// More groups than rows for them: the last row says how many are not shown, rather
// than letting names run into the question and the entry rows.
void ListFoodGroups(int count) {
  const std::vector<std::string> groups = FoodGroupRuns(count);
  const int groupCount = static_cast<int>(groups.size());
  const bool tooMany = groupCount > ShownGroupCount;
  const int listedCount = tooMany ? ShownGroupCount - 1 : groupCount;
  for (int k = 1; k <= listedCount; ++k)
    WriteGroupLine(k, groups[static_cast<std::size_t>(k - 1)]);
  if (tooMany)
    WriteGroupLine(ShownGroupCount,
                   "... and " + std::to_string(groupCount - listedCount) + " more");
}

// The key line, the window, and the groups of the first count records.
void DrawAddItemsScreen(int count) {
  ClrScr();
  TextColor(Black);
  TextBackground(Cyan);
  WriteKeyLine(AddItemsKeys);
  TextColor(White);
  TextBackground(Black);
  OpenWindow(Rect{.left = 2, .top = 1, .right = 78, .bottom = 22}, White, Black,
             "[Add Items To Database]");
  TextColor(White);
  GotoXY(Position{.col = 5, .row = 1});
  ClrEol();
  WriteLn("FoodGroups Available");
  GotoXY(Position{.col = 5, .row = 2});
  ClrEol();
  WriteLn(std::string(21, HorizontalLine));
  ListFoodGroups(count);
}

char AskToAddItem() {
  GotoXY(Position{.col = 5, .row = QuestionRow});
  ClrEol();
  Write("Do You Want To Add A Data Item ?  (Y/N) ");
  return UpCase(static_cast<char>(ReadKeyNoEcho()));
}

void WriteEntryRow(int column, int row, std::string_view label, int width) {
  GotoXY(Position{.col = column, .row = row});
  ClrEol();
  Write(std::string(label) + "[" + std::string(static_cast<std::size_t>(width), ' ') + "]");
}

// The table holds MaxItems records: the message on the whole screen, then the option's
// screen again as it was drawn at the start.
void ShowTableFullScreen(int loadedCount) {
  CloseWindow();
  ClrScr();
  ShowErrorScreen(TableFullText(DataFileName, Program.DataFile.LoadedInPart));
  DrawAddItemsScreen(loadedCount);
}

// Runs the entry form on record ItemCount + 1; returns whether the item was accepted.
bool EnterOneItem() {
  ItemRecord& record = Program.ItemTable[++Program.ItemCount];
  record = ItemRecord{};
  WriteEntryRow(4, GroupRow, "Enter The Food Group : ", 20);
  WriteEntryRow(5, ItemRow, "Enter The Food Item : ", 20);
  WriteEntryRow(7, PriceRow, "Enter Items Price : ", PriceWidth);
  std::string priceText = "00.00";
  SetFieldColors(Yellow, White, ' ', EscapeMode::EndsForm);
  DefineField({.col = EntryColumn, .row = GroupRow}, 20, FieldMode::EmptiedWhenDefined,
              record.FoodGroup, FieldType::AnyCharacter);
  DefineField({.col = EntryColumn, .row = ItemRow}, 20, FieldMode::EmptiedWhenDefined,
              record.FoodItem, FieldType::AnyCharacter);
  DefineField({.col = EntryColumn, .row = PriceRow}, PriceWidth, FieldMode::TrimmedOnLeaving,
              priceText, FieldType::Number);
  int key = 0;
  EditForm(key);
  ClearFields();
  if (key == KeyEsc) {
    --Program.ItemCount;
    return false;
  }
  record.UnitPrice = TextToNumber(priceText);
  record.FoodGroup = PadName(record.FoodGroup);
  record.FoodItem = PadName(record.FoodItem);
  return true;
}

// "Y": the question erased, then one item entered, unless the table is full.
void AddOneItem(int& acceptedCount, int loadedCount) {
  GotoXY(Position{.col = 5, .row = QuestionRow});
  ClrEol();
  if (Program.ItemCount == MaxItems) {
    ShowTableFullScreen(loadedCount);
  } else if (EnterOneItem()) {
    ++acceptedCount;
  }
}

}  // namespace

void AddDataItems() {
  Program.ItemCount = 0;
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  ShowDataFile();
  const int loadedCount = Program.ItemCount;
  DrawAddItemsScreen(loadedCount);
  int acceptedCount = 0;
  char answer = 'Y';
  do {
    answer = AskToAddItem();
    if (answer == 'Y') AddOneItem(acceptedCount, loadedCount);
  } while (answer != 'N');
  CloseWindow();
  if (acceptedCount > 0 && MayRewriteDataFile()) SaveSortedDataFile();
  ClrScr();
}

}  // namespace grocer
