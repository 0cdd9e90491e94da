#include "cheapest_update.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "cp437.h"

namespace grocer::bench {

namespace {

using Part = Update::Part;

constexpr int Rows = ConsoleRows;
constexpr int Cols = ConsoleCols;
using CellRow = std::array<Cell, Cols>;

// ANSI colour numbers of the CGA colours 0-7, as the terminal platform maps them.
constexpr std::array<int, 8> AnsiOfCga = {0, 4, 2, 6, 1, 5, 3, 7};

// What the terminal shows in a cell, as far as the update knows.
struct ShownCell {
  enum class Kind { Unknown, Drawn, Erased };
  Kind kind = Kind::Unknown;
  Cell cell;  // Erased: a blank in the background of cell.attr
};
using ShownRow = std::array<ShownCell, Cols>;
using ShownScreen = std::array<ShownRow, Rows>;

int Foreground(Cell cell) {
  return cell.attr & 0x0f;
}
int Background(Cell cell) {
  return (cell.attr >> 4) & 0x07;
}
bool Blinks(Cell cell) {
  return (cell.attr & 0x80) != 0;
}
// A blank shows only its background: neither its foreground nor blinking can be seen.
bool IsBlank(Cell cell) {
  return Cp437ToUnicode(cell.ch) == U' ';
}
Cell BlankOn(int background) {
  return Cell{' ', static_cast<std::uint8_t>(background << 4)};
}

bool Shows(const ShownCell& shown, Cell wanted) {
  switch (shown.kind) {
    case ShownCell::Kind::Drawn:
      return shown.cell == wanted;
    case ShownCell::Kind::Erased:
      return IsBlank(wanted) && Background(wanted) == Background(shown.cell);
    case ShownCell::Kind::Unknown:
      break;
  }
  return false;
}

const Cell& At(const CellRow& cells, int col) {
  return cells[static_cast<std::size_t>(col - 1)];
}

// The first of the shortest.
std::string Shortest(std::initializer_list<std::string> sequences) {
  return *std::min_element(sequences.begin(), sequences.end(),
                           [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

// A parameter of 1 is the default and is left out.
std::string Parameter(int n) {
  return n > 1 ? std::to_string(n) : "";
}

// ESC [ n and a final byte: CUU, CUD, CUF, CUB, HPA, VPA, ECH.
std::string Csi(int n, char final) {
  return "\x1b[" + Parameter(n) + final;
}

// CUP, with ESC [ row H for the first column and ESC [ ; col H for the first row.
std::string AbsoluteMove(int row, int col) {
  return "\x1b[" + Parameter(row) + (col > 1 ? ";" + std::to_string(col) : "") + "H";
}

std::string VerticalMove(int from, int to) {
  if (to == from) return "";
  const int n = std::abs(to - from);
  const auto count = static_cast<std::size_t>(n);
  if (to > from) return Shortest({std::string(count, '\n'), Csi(n, 'B'), Csi(to, 'd')});
  std::string reverseIndexes;
  for (std::size_t i = 0; i < count; ++i)
    reverseIndexes += "\x1bM";
  return Shortest({reverseIndexes, Csi(n, 'A'), Csi(to, 'd')});
}

// Where a tab from col goes: xterm's stops every eight columns, then the last column.
int NextTabStop(int col) {
  return std::min(Cols, (col - 1) / 8 * 8 + 9);
}

// Tabs up to the last stop before to, then CUF; or one tab more and backspaces.
std::string TabMove(int from, int to) {
  std::string tabs;
  int at = from;
  for (; at < Cols && NextTabStop(at) <= to; at = NextTabStop(at))
    tabs += '\t';
  if (at == to) return tabs;
  std::string forward = tabs + Csi(to - at, 'C');
  if (at == Cols) return forward;
  const int past = NextTabStop(at);
  return Shortest({forward, tabs + '\t' + std::string(static_cast<std::size_t>(past - to), '\b')});
}

// Tabs and backspaces are no use while a wrap is pending: terminals differ on where they
// go then.
std::string HorizontalMove(int from, int to, bool pendingWrap) {
  if (to == from && !pendingWrap) return "";
  std::string absolute = to == 1 ? "\r" : Csi(to, 'G');
  if (to == from) return absolute;
  const int n = std::abs(to - from);
  const std::string relative = Csi(n, to > from ? 'C' : 'D');
  if (pendingWrap) return Shortest({absolute, relative});
  if (to > from) return Shortest({absolute, relative, TabMove(from, to)});
  return Shortest({absolute, relative, std::string(static_cast<std::size_t>(n), '\b')});
}

// LF, xterm-256color's cud1, keeps the column (with the tty's ONLCR off).
std::string Move(const CursorPlace& from, int row, int col) {
  const bool stillPending = from.pendingWrap && row == from.row;
  return Shortest({VerticalMove(from.row, row) + HorizontalMove(from.col, col, stillPending),
                   AbsoluteMove(row, col)});
}

// ESC [ p ; p ... m, after SGR 0 (an empty first parameter) when fromReset.
std::string JoinedSgr(bool fromReset, const std::vector<std::string>& parameters) {
  std::string sequence = "\x1b[";
  bool first = !fromReset;
  for (const std::string& parameter : parameters) {
    if (!first) sequence += ';';
    sequence += parameter;
    first = false;
  }
  return sequence + "m";
}

// The shortest SGR that gives the terminal the cell's look: the parts that differ
// (foreground 30-37 or 90-97, background 40-47, blink 5 or 25), or, where shorter, all
// the parts the cell needs after SGR 0 (ESC [ ; ... m). Nothing when the look is there.
std::string LookSequence(TerminalState& state, Cell cell) {
  const bool blank = IsBlank(cell);
  const int foreground = Foreground(cell);
  const std::string foregroundParameter =
      std::to_string((foreground & 8 ? 90 : 30) + AnsiOfCga[foreground & 7]);
  const std::string backgroundParameter = std::to_string(40 + AnsiOfCga[Background(cell)]);
  std::vector<std::string> changed;
  if (!blank && state.blink != Blinks(cell)) changed.emplace_back(Blinks(cell) ? "5" : "25");
  if (!blank && state.foreground != foreground) changed.push_back(foregroundParameter);
  if (state.background != Background(cell)) changed.push_back(backgroundParameter);
  if (changed.empty()) return "";
  std::vector<std::string> afterReset;
  if (!blank && Blinks(cell)) afterReset.emplace_back("5");
  if (!blank) afterReset.push_back(foregroundParameter);
  afterReset.push_back(backgroundParameter);

  const std::string partial = JoinedSgr(false, changed);
  const std::string whole = JoinedSgr(true, afterReset);
  if (whole.size() < partial.size()) {
    state.foreground.reset();  // the terminal's own
    state.blink = false;
  }
  if (!blank) {
    state.foreground = foreground;
    state.blink = Blinks(cell);
  }
  state.background = Background(cell);
  return whole.size() < partial.size() ? whole : partial;
}

void WriteCell(TerminalState& state, Cell cell, Update& update) {
  update.Send(Part::Attribute, LookSequence(state, cell));
  update.Send(Part::Glyph, EncodeUtf8(Cp437ToUnicode(cell.ch)));
  CursorPlace& cursor = state.cursor;
  if (cursor.pendingWrap) cursor = {cursor.row + 1, 1, false};
  if (cursor.col == Cols) {
    cursor.pendingWrap = true;
  } else {
    ++cursor.col;
  }
}

std::size_t LookBytes(TerminalState state, const Cell* look) {
  return look != nullptr ? LookSequence(state, *look).size() : 0;
}

// Brings the cursor to (row, col), by a move or by writing again the cells up to it on
// the same row, whichever costs less with the SGR for look (the cell to be written or
// erased there, if any). A glyph written while a wrap is pending lands on the next row.
Update Reach(TerminalState& state, int row, int col, const CellRow& cells, const Cell* look,
             bool glyphFollows) {
  const CursorPlace at = state.cursor;
  if (!at.pendingWrap && at.row == row && at.col == col) return {};
  if (glyphFollows && at.pendingWrap && at.row + 1 == row && col == 1) return {};

  TerminalState moved = state;
  moved.cursor = {row, col, false};
  Update move;
  move.Send(Part::Move, Move(at, row, col));

  if (!at.pendingWrap && at.row == row && at.col < col) {
    TerminalState rewritten = state;
    Update rewrite;
    for (int c = at.col; c < col; ++c)
      WriteCell(rewritten, At(cells, c), rewrite);
    if (rewrite.Total() + LookBytes(rewritten, look) < move.Total() + LookBytes(moved, look)) {
      state = rewritten;
      return rewrite;
    }
  }
  state = moved;
  return move;
}

Update Erase(TerminalState& state, int row, int col, const CellRow& cells, Cell blank,
             const std::string& sequence) {
  Update update = Reach(state, row, col, cells, &blank, false);
  update.Send(Part::Attribute, LookSequence(state, blank));
  update.Send(Part::Erase, sequence);
  return update;
}

// The blanks from col on that are not shown yet, all in one background: written, or
// erased with ECH, or with EL when the row is blank to its end. Compared with the move to
// the row's next cell to change, since erasing leaves the cursor where it was. Returns
// the column after them.
int UpdateBlanks(TerminalState& state, int row, int col, const ShownRow& shown,
                 const CellRow& cells, Update& update) {
  const auto shows = [&](int c) {
    return Shows(shown[static_cast<std::size_t>(c - 1)], At(cells, c));
  };
  const Cell blank = At(cells, col);
  int end = col;
  while (end < Cols && IsBlank(At(cells, end + 1)) &&
         Background(At(cells, end + 1)) == Background(blank))
    ++end;
  int last = end;
  while (shows(last))
    --last;
  int next = end + 1;
  while (next <= Cols && shows(next))
    ++next;
  const auto withNextMove = [&](const TerminalState& after, const Update& done) {
    return done.Total() + (next <= Cols ? Move(after.cursor, row, next).size() : 0);
  };

  TerminalState written = state;
  Update write = Reach(written, row, col, cells, &blank, true);
  for (int c = col; c <= last; ++c)
    WriteCell(written, At(cells, c), write);

  TerminalState erased = state;
  const Update erase =
      Erase(erased, row, col, cells, blank, end == Cols ? "\x1b[K" : Csi(last - col + 1, 'X'));

  if (withNextMove(erased, erase) < withNextMove(written, write)) {
    state = erased;
    update += erase;
  } else {
    state = written;
    update += write;
  }
  return last + 1;
}

void UpdateRow(TerminalState& state, int row, const ShownRow& shown, const CellRow& cells,
               Update& update) {
  for (int col = 1; col <= Cols;) {
    const Cell wanted = At(cells, col);
    if (Shows(shown[static_cast<std::size_t>(col - 1)], wanted)) {
      ++col;
    } else if (IsBlank(wanted)) {
      col = UpdateBlanks(state, row, col, shown, cells, update);
    } else {
      update += Reach(state, row, col, cells, &wanted, true);
      WriteCell(state, wanted, update);
      ++col;
    }
  }
}

// ED from the first column of a row: that row and all below turn blank in one background.
struct ScreenErase {
  int row;
  int background;
};

Update PlanUpdate(ShownScreen shown, const CellGrid& after, const ScreenErase* erase, int cursorRow,
                  int cursorCol, TerminalState& state) {
  Update update;
  for (int row = 1; row <= Rows; ++row) {
    const CellRow& cells = after[static_cast<std::size_t>(row - 1)];
    if (erase != nullptr && erase->row == row) {
      const Cell blank = BlankOn(erase->background);
      update += Erase(state, row, 1, cells, blank, "\x1b[J");
      for (int below = row; below <= Rows; ++below)
        shown[static_cast<std::size_t>(below - 1)].fill({ShownCell::Kind::Erased, blank});
    }
    UpdateRow(state, row, shown[static_cast<std::size_t>(row - 1)], cells, update);
  }
  const int row = std::clamp(cursorRow, 1, Rows);
  update += Reach(state, row, std::clamp(cursorCol, 1, Cols),
                  after[static_cast<std::size_t>(row - 1)], nullptr, false);
  return update;
}

ShownScreen ShownBefore(const CellGrid* before) {
  ShownScreen shown{};
  if (before == nullptr) return shown;
  for (std::size_t row = 0; row < shown.size(); ++row)
    for (std::size_t col = 0; col < shown[row].size(); ++col)
      shown[row][col] = {ShownCell::Kind::Drawn, (*before)[row][col]};
  return shown;
}

// Where an erase to the end of the screen could pay: from each row, in each background
// that a blank has on that row or below.
std::vector<ScreenErase> ScreenErases(const CellGrid& after) {
  std::vector<ScreenErase> erases;
  std::set<int> backgrounds;
  for (int row = Rows; row >= 1; --row) {
    for (const Cell cell : after[static_cast<std::size_t>(row - 1)])
      if (IsBlank(cell)) backgrounds.insert(Background(cell));
    for (const int background : backgrounds)
      erases.push_back({row, background});
  }
  return erases;
}

}  // namespace

UpdateBytes& UpdateBytes::operator+=(const UpdateBytes& other) {
  glyphs += other.glyphs;
  moves += other.moves;
  attributes += other.attributes;
  erases += other.erases;
  return *this;
}

void Update::Send(Part part, std::string_view sequence) {
  sent += sequence;
  switch (part) {
    case Part::Glyph:
      bytes.glyphs += sequence.size();
      break;
    case Part::Move:
      bytes.moves += sequence.size();
      break;
    case Part::Attribute:
      bytes.attributes += sequence.size();
      break;
    case Part::Erase:
      bytes.erases += sequence.size();
      break;
  }
}

Update& Update::operator+=(const Update& other) {
  bytes += other.bytes;
  sent += other.sent;
  return *this;
}

Update CheapestUpdate(const CellGrid* before, const CellGrid& after, int cursorRow, int cursorCol,
                      TerminalState& state) {
  const ShownScreen shown = ShownBefore(before);
  TerminalState bestState = state;
  Update best = PlanUpdate(shown, after, nullptr, cursorRow, cursorCol, bestState);
  for (const ScreenErase& erase : ScreenErases(after)) {
    TerminalState planned = state;
    Update update = PlanUpdate(shown, after, &erase, cursorRow, cursorCol, planned);
    if (update.Total() < best.Total()) {
      best = std::move(update);
      bestState = planned;
    }
  }
  state = bestState;
  return best;
}

std::size_t RepeatSavings(std::string_view sent) {
  std::size_t savings = 0;
  std::string_view glyph;
  int count = 0;
  const auto endRun = [&] {
    const std::size_t repeated = static_cast<std::size_t>(count > 1 ? count - 1 : 0) * glyph.size();
    const std::size_t sequence = Csi(count - 1, 'b').size();
    if (repeated > sequence) savings += repeated - sequence;
    count = 0;
  };
  for (std::size_t i = 0; i < sent.size();) {
    const auto byte = static_cast<unsigned char>(sent[i]);
    if (byte == 0x1b) {  // a CSI up to its final byte, or ESC and one byte
      endRun();
      std::size_t end = i + 1;
      if (end < sent.size() && sent[end] == '[')
        while (++end < sent.size() && !(sent[end] >= 0x40 && sent[end] <= 0x7e)) {
        }
      i = end + 1;
      continue;
    }
    if (byte < 0x20) {
      endRun();
      ++i;
      continue;
    }
    std::size_t length = 1;
    while (i + length < sent.size() &&
           (static_cast<unsigned char>(sent[i + length]) & 0xc0) == 0x80)
      ++length;
    const std::string_view next = sent.substr(i, length);
    if (count > 0 && next == glyph) {
      ++count;
    } else {
      endRun();
      glyph = next;
      count = 1;
    }
    i += length;
  }
  endRun();
  return savings;
}

std::string ReturnToOwnLook(TerminalState& state) {
  if (!state.foreground && !state.background && !state.blink.value_or(false)) return "";
  state.foreground.reset();
  state.background.reset();
  state.blink = false;
  return "\x1b[m";
}

}  // namespace grocer::bench
