// The floor of what a renderer sends for each key press of a script: runs the program on
// the headless platform in the current directory, keeps the screen at every point where
// the terminal platform renders (a wait for a press, a delay, a tone), and counts two
// floors for every press: the UTF-8 bytes of the glyphs of the cells that changed, with no
// escape sequences at all, and the bytes of the cheapest update an xterm-256color
// renderer could send for it (cheapest_update.h), cursor moves, SGR and erases included.
// The terminal's cursor and SGR state carry over from one frame to the next.
//
//   screen_changes [--sent FILE] YYYY-MM-DD PRESS...
//
// --sent keeps the renderer's update bytes of every frame, start-up included, in FILE.
// Each PRESS is one key press in key script notation ("1", "<PgDn>", "<Enter>"). One line
// per press on standard output, separated by tabs: its number, the glyph bytes, the cells
// changed, the runs of changed cells, the milliseconds of delays it caused, then the
// renderer's floor and its parts (glyphs, cursor moves, SGR, erases), the floor of a
// renderer that returns the terminal to its own look after every frame, and what REP
// would take off the floor. Then the last screen, each row after a "|", and its
// attribute bytes in hex, each row after a "#".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "cheapest_update.h"
#include "cp437.h"

namespace grocer::bench {

namespace {

struct Frame {
  CellGrid cells;
  int cursorRow;
  int cursorCol;
  std::size_t keysRead;  // key bytes consumed before this frame
  bool rendered;
};

// The terminal draws where every platform draws, but not before reading the second byte
// of an extended key, nor a key typed ahead, which are already queued.
class FrameRecorder : public HeadlessPlatform {
 public:
  // A read at a press start, or after the last press, waits for the user.
  FrameRecorder(const std::string& keys, Date today, std::vector<std::size_t> pressStarts)
      : HeadlessPlatform(keys, today), pressStarts_(std::move(pressStarts)) {
    pressStarts_.push_back(keys.size());
    SetScreenRecording(false);
  }

  std::uint8_t ReadKey() override {
    reading_ = true;
    const std::uint8_t key = HeadlessPlatform::ReadKey();
    reading_ = false;
    ++keysRead_;
    return key;
  }

  const std::vector<Frame>& Frames() const { return frames_; }
  const std::vector<std::pair<std::size_t, int>>& DelaysAfterKeys() const {
    return delayAfterKeys_;
  }

 protected:
  void Draw() override {
    Keep(!reading_ || StartsPress(keysRead_));
    HeadlessPlatform::Draw();
  }
  void Pause(int milliseconds) override {
    delayAfterKeys_.emplace_back(keysRead_, milliseconds);
    HeadlessPlatform::Pause(milliseconds);
  }

 private:
  void Keep(bool rendered) {
    frames_.push_back(
        {Screen().Cells(), Screen().CursorRow(), Screen().CursorCol(), keysRead_, rendered});
  }
  bool StartsPress(std::size_t keyIndex) const {
    return std::find(pressStarts_.begin(), pressStarts_.end(), keyIndex) != pressStarts_.end();
  }

  std::vector<std::size_t> pressStarts_;
  std::vector<Frame> frames_;
  std::vector<std::pair<std::size_t, int>> delayAfterKeys_;
  std::size_t keysRead_ = 0;
  bool reading_ = false;
};

struct FrameChange {
  std::size_t bytes = 0;
  std::size_t cells = 0;
  std::size_t runs = 0;
};

FrameChange ChangeBetween(const CellGrid& before, const CellGrid& after) {
  FrameChange change;
  for (std::size_t row = 0; row < before.size(); ++row) {
    bool inRun = false;
    for (std::size_t col = 0; col < before[row].size(); ++col) {
      const bool changed = before[row][col] != after[row][col];
      if (changed && !inRun) ++change.runs;
      inRun = changed;
      if (!changed) continue;
      ++change.cells;
      change.bytes += EncodeUtf8(Cp437ToUnicode(after[row][col].ch)).size();
    }
  }
  return change;
}

// The press (0-based) that the key byte keyIndex belongs to.
std::size_t PressOf(const std::vector<std::size_t>& pressStarts, std::size_t keyIndex) {
  std::size_t press = 0;
  while (press + 1 < pressStarts.size() && pressStarts[press + 1] <= keyIndex)
    ++press;
  return press;
}

bool ParseDate(std::string_view text, Date& date) {
  return std::sscanf(std::string(text).c_str(), "%d-%d-%d", &date.year, &date.month, &date.day) ==
         3;
}

void PrintAttributes(const CellGrid& cells) {
  for (const auto& row : cells) {
    std::cout << '#' << std::hex << std::setfill('0');
    for (const Cell& cell : row)
      std::cout << std::setw(2) << static_cast<int>(cell.attr);
    std::cout << std::dec << '\n';
  }
}

int Run(int argc, char** argv) {
  int first = 1;
  std::ofstream sent;
  if (argc > 2 && std::string_view(argv[1]) == "--sent") {
    sent.open(argv[2], std::ios::binary);
    first = 3;
  }
  Date today;
  if (argc < first + 2 || !ParseDate(argv[first], today) || (first == 3 && !sent)) {
    std::cerr << "usage: screen_changes [--sent FILE] YYYY-MM-DD PRESS...\n";
    return 2;
  }
  std::string keys;
  std::vector<std::size_t> pressStarts;
  for (int i = first + 1; i < argc; ++i) {
    pressStarts.push_back(keys.size());
    keys += KeyScript(argv[i]);
  }
  const std::size_t pressCount = pressStarts.size();

  FrameRecorder recorder(keys, today, pressStarts);
  RunWholeProgram(recorder);

  // A frame made after the key byte k-1 was read belongs to the press of that byte;
  // frames before the first key belong to start-up and are not counted.
  std::vector<FrameChange> changes(pressCount);
  std::vector<UpdateBytes> updates(pressCount);
  std::vector<std::size_t> resettingUpdates(pressCount, 0);
  std::vector<std::size_t> repeatSavings(pressCount, 0);
  std::vector<int> delays(pressCount, 0);
  TerminalState terminal;
  TerminalState resettingTerminal;
  const Frame* previous = nullptr;
  for (const Frame& frame : recorder.Frames()) {
    if (!frame.rendered) continue;
    const CellGrid* before = previous != nullptr ? &previous->cells : nullptr;
    const Update update =
        CheapestUpdate(before, frame.cells, frame.cursorRow, frame.cursorCol, terminal);
    sent << update.sent;
    const std::size_t resetting =
        CheapestUpdate(before, frame.cells, frame.cursorRow, frame.cursorCol, resettingTerminal)
            .Total() +
        ReturnToOwnLook(resettingTerminal).size();
    if (previous != nullptr && frame.keysRead > 0) {
      const std::size_t press = PressOf(pressStarts, frame.keysRead - 1);
      const FrameChange change = ChangeBetween(previous->cells, frame.cells);
      FrameChange& total = changes[press];
      total.bytes += change.bytes;
      total.cells += change.cells;
      total.runs += change.runs;
      updates[press] += update.bytes;
      resettingUpdates[press] += resetting;
      repeatSavings[press] += RepeatSavings(update.sent);
    }
    previous = &frame;
  }
  for (const auto& [keysRead, milliseconds] : recorder.DelaysAfterKeys())
    if (keysRead > 0) delays[PressOf(pressStarts, keysRead - 1)] += milliseconds;

  for (std::size_t press = 0; press < pressCount; ++press) {
    const UpdateBytes& update = updates[press];
    std::cout << press << '\t' << changes[press].bytes << '\t' << changes[press].cells << '\t'
              << changes[press].runs << '\t' << delays[press] << '\t' << update.Total() << '\t'
              << update.glyphs << '\t' << update.moves << '\t' << update.attributes << '\t'
              << update.erases << '\t' << resettingUpdates[press] << '\t' << repeatSavings[press]
              << '\n';
  }
  for (const std::string& row : ScreenRowsText(recorder.Screen()))
    std::cout << '|' << row << '\n';
  PrintAttributes(recorder.Screen().Cells());
  return 0;
}

}  // namespace

}  // namespace grocer::bench

int main(int argc, char** argv) {
  return grocer::bench::Run(argc, argv);
}
