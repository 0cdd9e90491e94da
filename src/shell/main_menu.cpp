/*
 * Draws the menu from one table and runs the function whose key is pressed, until "0" ends the
 * loop. Each round redraws the whole screen, since the function just run has left its own output
 * there. The same table drives both the drawing and the dispatch, so an entry added to it is shown
 * and can be chosen at once.
 */
#include "main_menu.h"

#include <array>
#include <string_view>

#include "add_data_items.h"
#include "add_grocery_items.h"
#include "change_data_items.h"
#include "create_grocery_list.h"
#include "crt.h"
#include "delete_data_items.h"
#include "delete_grocery_items.h"
#include "grocery_date.h"
#include "output_data_file.h"
#include "output_grocery_list.h"
#include "popup_windows.h"
#include "tables.h"

namespace grocer {

namespace {

struct MenuEntry {
  char Key;
  std::string_view Line;
  void (*Action)();
};

// The digit at the end of a line is plain text and must be kept equal to the key by hand. Drawn
// two rows apart from row 2, the ten entries end at row 20.
constexpr std::array<MenuEntry, 10> MenuEntries = {{
    {'1', "Create A Grocery Shopping List....................1", CreateGroceryList},
    {'2', "Delete Items From Grocery Shopping List...........2", DeleteGroceryItems},
    {'3', "Add Items To Grocery Shopping List................3", AddGroceryItems},
    {'4', "Output Grocery Shopping List......................4", OutputGroceryList},
    {'5', "Change Data File Price/Name.......................5", ChangeDataItems},
    {'6', "Delete Items From Data File.......................6", DeleteDataItems},
    {'7', "Add Items To Data File............................7", AddDataItems},
    {'8', "Output Data File..................................8", OutputDataFile},
    {'9', "Enter A New Grocery Date..........................9", SelectGroceryDate},
    {'0', "End Program.......................................0", ClrScr},
}};

// Holds the message for two seconds, because the menu loop clears the screen right after the
// return.
void ShowWrongKey() {
  GotoXY(Position{.col = 1, .row = 25});
  ClrEol();
  GotoXY(Position{.col = 22, .row = 25});
  Write("Wrong Key Pressed - Try Again !!");
  Delay(2000);
}

void Dispatch(char choice) {
  for (const MenuEntry& entry : MenuEntries) {
    if (entry.Key == choice) {
      entry.Action();
      return;
    }
  }
  ShowWrongKey();
}

}  // namespace

void ShowMainMenu() {
  ClrScr();
  TextColor(White);
  TextBackground(Black);
  GotoXY(Position{.col = 17, .row = 25});
  Write("Enter The Number Of The Desired Function.        ");
  OpenWindow(Rect{.left = 7, .top = 1, .right = 72, .bottom = 24}, White, Black, "[Main Menu]");
  int row = 2;
  for (const MenuEntry& entry : MenuEntries) {
    GotoXY(Position{.col = 7, .row = row});
    Write(entry.Line);
    row += 2;
  }
  Program.LoadFailed = false;
  CloseWindow();
}

void RunMainMenu() {
  // Any value but '0' will do here; it only lets the first round start.
  char menuChoice = '1';
  while (menuChoice != '0') {
    ClrScr();
    TextColor(White);
    TextBackground(Black);
    ShowMainMenu();
    GotoXY(Position{.col = 64, .row = 25});
    menuChoice = static_cast<char>(ReadKeyNoEcho());
    GotoXY(Position{.col = 64, .row = 25});
    WriteChar(menuChoice);
    // Runs for '0' too, before the loop tests it: that entry's ClrScr is what leaves the screen
    // clear.
    Dispatch(menuChoice);
  }
}

}  // namespace grocer
