// The main menu: ten functions in a framed window, each chosen by one digit key.
#pragma once

namespace grocer {

void ShowMainMenu();
// Runs the menu until "0"; the screen is left clear.
void RunMainMenu();

}  // namespace grocer
