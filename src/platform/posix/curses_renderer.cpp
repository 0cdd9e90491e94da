#include "curses_renderer.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "colors.h"
#include "cp437.h"

namespace grocer {

namespace {

// Curses colour numbers of the CGA colours 0-7.
constexpr std::array<short, 8> CursesColorOfCga = {
    COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

// Without colours the roles stand out by the attributes the terminal has: a background
// (the highlight bars) as reverse video, a bright colour as bold, yellow on black (the
// field being edited) underlined, and blinking text (ERROR, ENTER) in reverse video too
// where the terminal cannot blink.
attr_t MonochromeLook(std::uint8_t attr, attr_t supported) {
  const int foreground = attr & 0x0f;
  const int background = (attr >> 4) & 0x07;
  attr_t look = A_NORMAL;
  if (background != Black) look |= A_REVERSE;
  if ((foreground & 0x08) != 0) look |= A_BOLD;
  if ((foreground & 0x07) == Brown && background == Black)
    look |= (supported & A_UNDERLINE) != 0 ? A_UNDERLINE : A_REVERSE;
  if ((attr & 0x80) != 0) {
    look |= A_BLINK;
    if ((supported & A_BLINK) == 0) look |= A_REVERSE;
  }
  return look;
}

}  // namespace

bool ScreenFits() {
  return LINES >= ScreenRows && COLS >= ScreenCols;
}

void CursesRenderer::Start(bool utf8) {
  utf8_ = utf8;
  if (has_colors()) {
    start_color();
    // ncurses returns to pair 0 after every refresh; as the terminal's own colours that
    // is one short sequence, as white on black it costs ten more bytes each time.
    use_default_colors();
    colors_ = true;
    sixteenColors_ = COLORS >= 16;
  }
  monochromeAttrs_ = termattrs();
}

void CursesRenderer::Render(const Console& console) {
  if (!ScreenFits()) return;
  if (!redrawAll_ && console.Generation() == shownGeneration_) return;
  const CellGrid& cells = console.Cells();
  for (int row = 0; row < ScreenRows; ++row) {
    for (int col = 0; col < ScreenCols; ++col) {
      const Cell cell = cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      if (redrawAll_ ||
          cell != shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)])
        DrawCell(row, col, cell);
    }
  }
  shown_ = cells;
  shownGeneration_ = console.Generation();
  redrawAll_ = false;
  move(std::clamp(console.CursorRow(), 1, ScreenRows) - 1,
       std::clamp(console.CursorCol(), 1, ScreenCols) - 1);
  refresh();
}

void CursesRenderer::DrawCell(int row, int col, Cell cell) {
  auto glyph = static_cast<wchar_t>(Cp437ToAscii(cell.ch));
  if (utf8_) {
    const auto unicode = static_cast<wchar_t>(Cp437ToUnicode(cell.ch));
    if (::wcwidth(unicode) == 1) glyph = unicode;
  }
  const wchar_t text[2] = {glyph, L'\0'};
  const Look look = LookOf(cell.attr);
  cchar_t cchar{};
  setcchar(&cchar, text, look.attrs, look.pair, nullptr);
  mvadd_wch(row, col, &cchar);  // ERR at the bottom-right corner is expected
}

// Attribute byte: foreground bits 0-3, background bits 4-6, blink bit 7. Bold and blink
// stay out of the colour pair, so 16x8 combinations fit the pairs most terminals have.
CursesRenderer::Look CursesRenderer::LookOf(std::uint8_t attr) {
  if (looks_[attr]) return *looks_[attr];
  const int foreground = attr & 0x0f;
  const int background = (attr >> 4) & 0x07;
  const bool bright = (foreground & 0x08) != 0;
  Look look{(attr & 0x80) ? A_BLINK : A_NORMAL, 0};
  if (!colors_) {
    look.attrs = MonochromeLook(attr, monochromeAttrs_);
  } else {
    short fore = CursesColorOfCga[static_cast<std::size_t>(foreground & 0x07)];
    if (bright && sixteenColors_) {
      fore = static_cast<short>(fore + 8);
    } else if (bright) {
      look.attrs |= A_BOLD;
    }
    look.pair = PairFor(fore, CursesColorOfCga[static_cast<std::size_t>(background)]);
  }
  looks_[attr] = look;
  return look;
}

// Pair 0 would show the terminal's own default colours, so every combination, white on
// black included, gets a pair of its own while they last, then the nearest one made.
short CursesRenderer::PairFor(short foreground, short background) {
  const auto key = std::make_pair(foreground, background);
  if (const auto it = pairs_.find(key); it != pairs_.end()) return it->second;
  if (nextPair_ < COLOR_PAIRS && nextPair_ < SHRT_MAX &&
      init_pair(nextPair_, foreground, background) == OK) {
    pairs_.emplace(key, nextPair_);
    return nextPair_++;
  }
  short nearest = 0;
  int bestScore = -1;
  for (const auto& [made, pair] : pairs_) {
    const int score = (made.second == background ? 2 : 0) + (made.first == foreground ? 1 : 0);
    if (score > bestScore) {
      bestScore = score;
      nearest = pair;
    }
  }
  return nearest;
}

}  // namespace grocer
