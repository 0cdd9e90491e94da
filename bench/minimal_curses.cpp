// The yardstick for start-up time: about the least an ncurses program can do to show one
// screen. It fills an 80x25 screen with text inside a box, shows it, and waits for a key.
#include <clocale>
#include <cstdio>
#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>

int main() {
  std::setlocale(LC_ALL, "");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    std::fputs("minimal_curses: no terminal\n", stderr);
    return 1;
  }
  raw();
  noecho();
  const std::string line = "The quick brown fox jumps over the lazy dog. 0123456789 ";
  for (int row = 1; row < 24; ++row)
    mvaddnstr(row, 1, (line + line).substr(static_cast<std::size_t>(row), 78).c_str(), 78);
  box(stdscr, 0, 0);
  mvaddstr(12, 30, " Minimal screen drawn ");
  refresh();
  getch();
  endwin();
  delscreen(screen);
  return 0;
}
