// CPU time per keystroke: the whole program on the headless platform, with the screen
// recording off, over a scripted session of SessionKeyCount key reads that visits every
// menu option, in a scratch directory holding the sample price database and today's list
// as the option 1 visit leaves it.
//
// Each visit starts and ends at the main menu. To cover a new option, add a visit to
// MenuVisits; the session is checked before it is timed, so a visit whose keys do not
// bring the program back to the menu is reported instead of measured.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace grocer::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t SessionKeyCount = 10'000;
constexpr std::string_view AcceptDateKeys = "<Enter><Enter>";
constexpr std::string_view EndKeys = "0";
constexpr std::string_view MenuPrompt = "Enter The Number Of The Desired Function.";

struct MenuVisit {
  std::string_view name;
  std::string_view keys;  // key script notation, from the main menu back to it
};

// The sample database has 57 items: three pages in the forms and in option 8's listing.
// The list has five lines: one page in options 2, 3 and 4.
constexpr std::array<MenuVisit, 12> MenuVisits = {{
    {"1-create-list", "15<Down>12<Down><Down>3<BS>2<PgDn>1<Down>2<Up><Del>4<PgDn><PgUp><F1>"},
    {"2-delete-lines", "2<Down>D<Down>d<BS><Esc>"},
    {"3-add-lines", "3<Enter><Down>3<PgDn><PgUp><F1>"},
    {"4-show-list", "4S<Enter>"},
    {"4-print-list", "4P"},
    {"5-change-items", "5<Down>X<Down>1.5<End><Left><Ins>9<PgDn><Down><Down><Down><PgUp><Esc>"},
    {"5-save-items", "5<PgDn><PgDn><F1>"},
    {"6-delete-items", "6<Down>d<Down>D<BS><PgDn>d<PgUp><Esc>"},
    {"7-add-items", "7<Enter><Enter><Enter>xYDairy<Enter>Cream<Enter>2.5<Esc>N"},
    {"8-show-database", "8S<Enter><Enter><Enter>"},
    {"8-print-database", "8P"},
    {"9-grocery-date", "9<Down><Enter>10-15-87"},
}};

// Visits in turn until the session is full; the rest is typed into option 1's first
// field, so the session has exactly SessionKeyCount key reads.
std::string SessionNotation(const std::vector<MenuVisit>& visits,
                            std::vector<std::size_t>* visitEnds = nullptr) {
  std::string notation(AcceptDateKeys);
  std::size_t keys = KeyScript(notation).size();
  const std::size_t endKeys = KeyScript(EndKeys).size();
  const std::size_t padOverhead = KeyScript("1<Esc>").size();
  for (std::size_t i = 0;; i = (i + 1) % visits.size()) {
    const std::size_t visitKeys = KeyScript(visits[i].keys).size();
    if (keys + visitKeys + padOverhead + endKeys > SessionKeyCount) break;
    notation += visits[i].keys;
    keys += visitKeys;
    if (visitEnds) visitEnds->push_back(keys);
  }
  notation.append(1 + SessionKeyCount - keys - padOverhead - endKeys, '1');
  notation += "<Esc>";
  if (visitEnds) visitEnds->push_back(SessionKeyCount - endKeys);
  notation += EndKeys;
  return notation;
}

// A grocery list file, kept to start every session with.
struct SeedList {
  fs::path name;
  std::string bytes;
};

void ResetScratchFiles(const SeedList& list) {
  for (const auto& entry : fs::directory_iterator(fs::current_path()))
    fs::remove_all(entry.path());
  fs::copy_file(GROCER_SAMPLE_DATABASE, "GROCERS.DTA");
  if (!list.name.empty()) std::ofstream(list.name, std::ios::binary) << list.bytes;
}

// Today's list as the option 1 visit leaves it, so that options 2 and 3 have lines to
// work on from their first visit; before it, start-up leaves today's list empty.
SeedList ListOfOptionOne() {
  ResetScratchFiles({});
  HeadlessPlatform platform(
      KeyScript(std::string(AcceptDateKeys) + std::string(MenuVisits[0].keys) + "0"));
  platform.SetScreenRecording(false);
  RunWholeProgram(platform);
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    if (entry.path().extension() != ".DAT") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    return {entry.path().filename(), std::string(std::istreambuf_iterator<char>(file), {})};
  }
  return {};
}

bool ShowsMainMenu(const CellGrid& cells) {
  return ScreenRowsText(cells).back().find(MenuPrompt) != std::string::npos;
}

// Runs the session once with screens recorded: every visit must end at the main menu
// and the program must end normally with the last key.
bool SessionIsSound(std::string_view name, const std::vector<MenuVisit>& visits,
                    const SeedList& list) {
  std::vector<std::size_t> visitEnds;
  HeadlessPlatform platform(KeyScript(SessionNotation(visits, &visitEnds)));
  ResetScratchFiles(list);
  const int code = RunWholeProgram(platform);
  const auto& grids = platform.GridsAtKeys();
  for (std::size_t i = 0; i < visitEnds.size(); ++i) {
    if (visitEnds[i] >= grids.size() || !ShowsMainMenu(grids[visitEnds[i]])) {
      const std::string_view visit = i + 1 < visitEnds.size()
                                         ? visits[i % visits.size()].name
                                         : std::string_view("the padding in option 1");
      std::cerr << name << ": not back at the main menu after " << visit << " (key " << visitEnds[i]
                << ")\n";
      return false;
    }
  }
  if (code != 0 || platform.KeysLeft() != 0) {
    std::cerr << name << ": the program ended with " << code << " and " << platform.KeysLeft()
              << " keys left\n";
    return false;
  }
  return true;
}

void RunSession(benchmark::State& state, const std::vector<MenuVisit>& visits, const SeedList& list,
                bool recordScreens) {
  const std::string keys = KeyScript(SessionNotation(visits));
  for (auto _ : state) {
    state.PauseTiming();
    ResetScratchFiles(list);
    HeadlessPlatform platform(keys);
    platform.SetScreenRecording(recordScreens);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunWholeProgram(platform));
  }
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(keys.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int Run(int argc, char** argv) {
  ScratchDirectory scratch;
  const SeedList list = ListOfOptionOne();
  bool sound = !list.bytes.empty();
  if (!sound) std::cerr << "the option 1 visit left no grocery list\n";
  const std::vector<MenuVisit> all(MenuVisits.begin(), MenuVisits.end());
  sound = SessionIsSound("session", all, list) && sound;
  benchmark::RegisterBenchmark("Session", RunSession, all, list, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SessionRecordingScreens", RunSession, all, list, true)
      ->Unit(benchmark::kMillisecond);
  for (const MenuVisit& visit : MenuVisits) {
    const std::vector<MenuVisit> one{visit};
    const std::string name = "Visits/" + std::string(visit.name);
    sound = SessionIsSound(name, one, list) && sound;
    benchmark::RegisterBenchmark(name.c_str(), RunSession, one, list, false)
        ->Unit(benchmark::kMillisecond);
  }
  if (!sound) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

}  // namespace grocer::bench

int main(int argc, char** argv) {
  return grocer::bench::Run(argc, argv);
}
