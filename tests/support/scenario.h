// Whole-program runs on the headless platform, in a scratch directory of their own, and
// the helpers that make their checks short: files in and out, screens as text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "headless.h"
#include "scratch_directory.h"
#include "test_files.h"

namespace grocer::testing {

struct Item {
  std::string group;
  std::string item;
  double price;
};
// Database file bytes for the items, names padded to 20.
std::string DataFileBytes(const std::vector<Item>& items);
// count items in groups of groupSize: "Group 01".."Item 001".., prices 1.00, 1.01, ...
std::vector<Item> NumberedItems(int count, int groupSize = 10);

// The headless platform that also runs actions at chosen key reads: what another copy of
// the program, or another user, does while this one waits for a key.
class ScenarioPlatform : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  // A fresh platform (platform_ = HeadlessPlatform()) runs no actions.
  ScenarioPlatform& operator=(HeadlessPlatform&& fresh);

  // Runs action just before the key read of that number (0 is the first) returns.
  void RunAtKeyRead(std::size_t keyRead, std::function<void()> action);
  std::uint8_t ReadKey() override;

 private:
  std::map<std::size_t, std::function<void()>> actions_;
};

// A fresh program state and a headless platform installed for one test.
class HeadlessFixture : public ::testing::Test {
 protected:
  HeadlessFixture();
  ~HeadlessFixture() override;

  // Key scripts given to the fixture may name steps: "<@name>" marks the key read that
  // comes next, and ScreenAt("name") is the screen the program showed while it waited
  // for that key. The markers are taken out before the keys reach the platform. A name
  // marks one step; a fresh platform (platform_ = HeadlessPlatform()) starts fresh names.

  // Runs the whole program with the key script; returns its exit code. A run that wants
  // more keys than the script has fails the test.
  int RunProgramWithKeys(std::string_view notation);
  // The same after AcceptDateKeys, so the script starts at the first main menu: a step
  // marked at its start is that menu.
  int RunProgramFromMenu(std::string_view notation);
  // Runs a database option (its number) on a database with the keys typed in its form,
  // from the step "form", then "0" at the menu; returns GROCERS.DTA after.
  std::string DatabaseAfterForm(char option, const std::vector<Item>& database,
                                std::string_view keys);
  // The keys that accept the date the picker offers at start-up: Enter in the picker,
  // Enter at the date prompt.
  static constexpr std::string_view AcceptDateKeys = "<Enter><Enter>";
  // Installs the keys for a direct call of one procedure.
  void SetKeys(std::string_view notation);
  // Runs action when the program reads the key of the step marked "<@name>" in the key
  // script given next, before the program gets that key.
  void RunAtStep(std::string_view name, std::function<void()> action);

  HeadlessPlatform& Platform() { return platform_; }
  Console& Screen() { return platform_.Screen(); }
  // Screen rows 1..25 as text, trailing blanks removed.
  std::vector<std::string> ScreenRows() const;
  // The cells at the step's key read.
  const CellGrid& GridAt(std::string_view step) const;
  // The screen at the step's key read, trailing blanks removed.
  std::vector<std::string> ScreenAt(std::string_view step) const;
  // Every row of the area at the step's key read, its columns only, trailing blanks
  // removed: what a window shows inside its frame.
  std::vector<std::string> AreaAt(std::string_view step, Rect area) const;
  const std::string& ErrorOutput() const { return errorOutput_; }

  ScratchDirectory scratch_;
  ScenarioPlatform platform_;
  std::string errorOutput_;

 private:
  // Takes the step markers out of the notation, recording each one's key read, and
  // hands the rest to the platform.
  void AddKeysAndSteps(std::string_view notation);

  std::map<std::string, std::size_t, std::less<>> steps_;
  std::map<std::string, std::function<void()>, std::less<>> actionsAtSteps_;
};

// Compares screen rows with expected text rows (trailing blanks ignored on both sides;
// expected rows beyond those given must be blank).
::testing::AssertionResult ScreenMatches(const std::vector<std::string>& actual,
                                         const std::vector<std::string>& expected);
std::vector<std::string> TrimmedRows(const std::vector<std::string>& rows);
// What each printer flush of a listing must find on the screen: only the blinking light
// cyan PRINTING at (35, 10).
::testing::AssertionResult ShowsOnlyPrinting(const CellGrid& cells);
// A key script of the notation count times over.
std::string RepeatKeys(std::string_view notation, int count);
// Splits a raw string literal into rows; a first empty line is dropped.
std::vector<std::string> Rows(std::string_view text);

}  // namespace grocer::testing
