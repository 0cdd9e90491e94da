/*
 * Runs the whole program against a headless platform with scripted keys and lets tests look at the
 * screen as it was at named points. A key script may hold markers such as <@form>; each is stored
 * in steps_ as the number of the key read that follows it. The platform records a grid per key
 * read, so that number is also the index of the step's screen, and it selects the moment at which
 * a registered action runs. The remaining functions build data files and compare screens as rows
 * of text with trailing blanks removed.
 */
#include "scenario.h"

#include <cstdio>
#include <random>
#include <sstream>

#include "cp437.h"
#include "numbers.h"
#include "popup_windows.h"
#include "program.h"
#include "tables.h"
#include "text_reader.h"

namespace grocer::testing {

namespace fs = std::filesystem;

std::string DataFileBytes(const std::vector<Item>& items) {
  std::string bytes;
  for (const Item& item : items)
    bytes += PadName(item.group) + PadName(item.item) + RealField(item.price) + "\r\n";
  return bytes;
}

std::vector<Item> NumberedItems(int count, int groupSize) {
  std::vector<Item> items;
  char group[32];
  char name[32];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(group, sizeof group, "Group %02d", (i - 1) / groupSize + 1);
    std::snprintf(name, sizeof name, "Item %03d", i);
    items.push_back({group, name, 1.0 + (i - 1) / 100.0});
  }
  return items;
}

// Pending actions are numbered by the key reads of the old platform, so they are dropped with it.
ScenarioPlatform& ScenarioPlatform::operator=(HeadlessPlatform&& fresh) {
  HeadlessPlatform::operator=(std::move(fresh));
  actions_.clear();
  return *this;
}

// Reads count from 0. A second action for the same read replaces the first.
void ScenarioPlatform::RunAtKeyRead(std::size_t keyRead, std::function<void()> action) {
  actions_[keyRead] = std::move(action);
}

std::uint8_t ScenarioPlatform::ReadKey() {
  // Every key read records its screen: their count is the number of this read.
  const auto action = actions_.find(GridsAtKeys().size());
  if (action != actions_.end()) {
    // The action is moved out and erased before it runs, so it runs once and may itself register
    // further actions without disturbing the entry in use.
    const std::function<void()> run = std::move(action->second);
    actions_.erase(action);
    run();
  }
  return HeadlessPlatform::ReadKey();
}

HeadlessFixture::HeadlessFixture() {
  ResetProgramState();
  ResetSaveHooks();
  InstallPlatform(platform_);
}

// Uninstalled here because platform_ is destroyed right after this body.
HeadlessFixture::~HeadlessFixture() {
  UninstallPlatform();
}

// Markers are cut out and the text between them is translated by KeyScript, each resulting byte
// counting as one key read. If nothing was given before and the text ahead of <@x> yields 2 bytes,
// x is stored as 2: the third read, whose screen is GridsAtKeys()[2].
void HeadlessFixture::AddKeysAndSteps(std::string_view notation) {
  // The keys given so far, read or left: the platform keeps no count of its own.
  std::size_t keyRead = platform_.GridsAtKeys().size() + platform_.KeysLeft();
  // No keys read or waiting means a fresh platform, so step names of an earlier run may be used
  // again.
  if (keyRead == 0) steps_.clear();
  std::string keys;
  std::size_t start = 0;
  for (auto marker = notation.find("<@"); marker != std::string_view::npos;
       marker = notation.find("<@", start)) {
    const auto close = notation.find('>', marker);
    // A marker without its closing bracket is no step; it goes to KeyScript with the rest of the
    // text.
    if (close == std::string_view::npos) break;
    const std::string plain = KeyScript(notation.substr(start, marker - start));
    keys += plain;
    keyRead += plain.size();
    const std::string name(notation.substr(marker + 2, close - marker - 2));
    // emplace keeps the first position when a name comes twice.
    if (!steps_.emplace(name, keyRead).second)
      ADD_FAILURE() << "step <@" << name << "> is marked twice in the key script";
    if (const auto action = actionsAtSteps_.find(name); action != actionsAtSteps_.end()) {
      platform_.RunAtKeyRead(keyRead, std::move(action->second));
      actionsAtSteps_.erase(action);
    }
    start = close + 1;
  }
  keys += KeyScript(notation.substr(start));
  platform_.AddKeys(keys);
}

// Must be called before the keys that mark the step are added, because the action is looked up
// while the script is being cut. It is used up by the first marker of that name.
void HeadlessFixture::RunAtStep(std::string_view name, std::function<void()> action) {
  actionsAtSteps_[std::string(name)] = std::move(action);
}

void HeadlessFixture::SetKeys(std::string_view notation) {
  AddKeysAndSteps(notation);
}

// Returns -1 when the script runs out of keys, besides failing the test. The error output is
// stored in either case.
int HeadlessFixture::RunProgramWithKeys(std::string_view notation) {
  AddKeysAndSteps(notation);
  std::ostringstream err;
  int code = -1;
  try {
    code = RunProgramGuarded(err, [] {});
  } catch (const KeyScriptExhausted&) {
    ADD_FAILURE() << "the program wanted more keys than the script has";
  }
  errorOutput_ = err.str();
  return code;
}

int HeadlessFixture::RunProgramFromMenu(std::string_view notation) {
  return RunProgramWithKeys(std::string(AcceptDateKeys) + std::string(notation));
}

// The given keys must leave the program where the closing "0" ends it with status 0. The screen
// before the first of them can be looked up as step "form".
std::string HeadlessFixture::DatabaseAfterForm(char option, const std::vector<Item>& database,
                                               std::string_view keys) {
  WriteFile("GROCERS.DTA", DataFileBytes(database));
  EXPECT_EQ(RunProgramFromMenu(std::string(1, option) + "<@form>" + std::string(keys) + "0"), 0)
      << keys;
  return ReadFile("GROCERS.DTA");
}

// Leading spaces and blank rows above the last text stay, so columns and row numbers still match
// the screen.
std::vector<std::string> TrimmedRows(const std::vector<std::string>& rows) {
  std::vector<std::string> trimmed;
  for (std::string row : rows) {
    while (!row.empty() && row.back() == ' ')
      row.pop_back();
    trimmed.push_back(row);
  }
  while (!trimmed.empty() && trimmed.back().empty())
    trimmed.pop_back();
  return trimmed;
}

std::vector<std::string> HeadlessFixture::ScreenRows() const {
  return TrimmedRows(ScreenRowsText(platform_.Screen()));
}

const CellGrid& HeadlessFixture::GridAt(std::string_view step) const {
  // Static, so that the reference returned after a failure stays valid.
  static const CellGrid blank{};
  const auto found = steps_.find(step);
  if (found == steps_.end()) {
    ADD_FAILURE() << "no step <@" << step << "> in the key script";
    return blank;
  }
  const auto& grids = platform_.GridsAtKeys();
  // Numbers start at 0: after 5 reads the last grid is number 4, and a step stored as 5 was not
  // reached.
  if (found->second >= grids.size()) {
    ADD_FAILURE() << "the program never reached step <@" << step << ">: it is key read "
                  << found->second << ", the program made " << grids.size();
    return blank;
  }
  return grids[found->second];
}

std::vector<std::string> HeadlessFixture::ScreenAt(std::string_view step) const {
  return TrimmedRows(ScreenRowsText(GridAt(step)));
}

// The area counts from 1 and includes its last row and column, hence the subtractions below.
// Unlike ScreenAt it keeps blank rows at the bottom, so the result has one entry per row of the
// area.
std::vector<std::string> HeadlessFixture::AreaAt(std::string_view step, Rect area) const {
  const CellGrid& grid = GridAt(step);
  std::vector<std::string> rows;
  for (int row = area.top; row <= area.bottom; ++row) {
    std::string bytes;
    for (int col = area.left; col <= area.right; ++col)
      bytes.push_back(static_cast<char>(grid[row - 1][col - 1].ch));
    // For a blank row find_last_not_of gives npos, and adding 1 wraps to 0, which erases the whole
    // row.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    rows.push_back(Cp437ToUtf8(bytes));
  }
  return rows;
}

::testing::AssertionResult ShowsOnlyPrinting(const CellGrid& cells) {
  std::vector<std::string> expected(10);
  // Index 9 is row 10, and 34 spaces put the eight letters in columns 35 to 42, the ones whose
  // attributes are checked below.
  expected[9] = std::string(34, ' ') + "PRINTING";
  auto result = ScreenMatches(ScreenRowsText(cells), expected);
  if (!result) return result;
  for (int col = 35; col <= 42; ++col) {
    const std::uint8_t attr = cells[9][static_cast<std::size_t>(col - 1)].attr;
    if (attr != 0x8B)  // blink bit, light cyan on black
      return ::testing::AssertionFailure() << "column " << col << " has attribute " << int{attr};
  }
  return ::testing::AssertionSuccess();
}

std::string RepeatKeys(std::string_view notation, int count) {
  std::string keys;
  for (int i = 0; i < count; ++i)
    keys += notation;
  return keys;
}

std::vector<std::string> Rows(std::string_view text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  // Lets a raw string begin on the line after its opening quote: "\na\nb" gives the rows a and b.
  if (!text.empty() && text[0] == '\n') start = 1;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size()) rows.emplace_back(text.substr(start));
      break;
    }
    rows.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return TrimmedRows(rows);
}

::testing::AssertionResult ScreenMatches(const std::vector<std::string>& actual,
                                         const std::vector<std::string>& expected) {
  // Both sides are trimmed, so an expected screen needs neither padding nor the empty rows at the
  // bottom.
  const auto a = TrimmedRows(actual);
  const auto e = TrimmedRows(expected);
  std::ostringstream diff;
  bool same = true;
  for (std::size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
    // A row that one side lacks compares as empty. The conditional yields a temporary string,
    // which the reference keeps alive for this pass of the loop.
    const std::string& got = i < a.size() ? a[i] : std::string();
    const std::string& want = i < e.size() ? e[i] : std::string();
    if (got != want) {
      same = false;
      diff << "row " << i + 1 << ":\n  want |" << want << "|\n  got  |" << got << "|\n";
    }
  }
  if (same) return ::testing::AssertionSuccess();
  diff << "whole screen:\n";
  for (const auto& row : a)
    diff << "|" << row << "\n";
  return ::testing::AssertionFailure() << diff.str();
}

}  // namespace grocer::testing
