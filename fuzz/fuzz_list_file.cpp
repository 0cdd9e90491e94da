// Any bytes as a grocery list file: the load fills at most 180 lines or ends with the
// clean run-time error of an unreadable number; what it saves loads back the same, from the
// file or, for a file read only in part, from the copy kept beside it.
#include "errors.h"
#include "fuzz_support.h"
#include "list_file.h"
#include "numbers.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grocer;
  fuzzing::FreshPlatform();
  fuzzing::WriteInput("FUZZ.DAT", data, size);
  Program.ListFileName = "FUZZ.DAT";
  ListFileLoad load;
  try {
    load = LoadListFile("FUZZ.DAT");
  } catch (const RuntimeError& error) {
    fuzzing::Require(error.Code() == InvalidNumericFormat, "only unreadable numbers fail");
    return 0;
  }
  fuzzing::Require(load.Outcome != LoadOutcome::NotFound, "an existing file opens");
  fuzzing::Require(load.Count >= 0 && load.Count <= MaxItems, "count within the tables");
  // What the program writes (names padded as in every list it saves) loads back to the
  // same names and numbers.
  std::vector<ListLineRecord> written;
  for (int i = 1; i <= load.Count; ++i) {
    ListLineRecord line = LoadedListLine(i);
    line.FoodGroup = PadName(line.FoodGroup);
    line.FoodItem = PadName(line.FoodItem);
    written.push_back(line);
  }
  const bool loadedInPart = Program.ListFile.LoadedInPart;
  fuzzing::RequireSavedAsPromised(SaveListFile(written), loadedInPart, "FUZZ.DAT", data, size);
  load = LoadListFile("FUZZ.DAT");
  fuzzing::Require(load.Count == static_cast<int>(written.size()), "every saved line loads back");
  for (int i = 1; i <= load.Count; ++i) {
    const ListLineRecord line = LoadedListLine(i);
    const ListLineRecord& was = written[static_cast<std::size_t>(i - 1)];
    fuzzing::Require(line.FoodGroup == was.FoodGroup && line.FoodItem == was.FoodItem,
                     "with its names");
    fuzzing::Require(RealField(line.UnitPrice) == RealField(was.UnitPrice) &&
                         RealField(line.Quantity) == RealField(was.Quantity),
                     "and its numbers");
  }
  return 0;
}
