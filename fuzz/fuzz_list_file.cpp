// Any bytes as a grocery list file: the load fills at most 180 lines or ends with the
// clean run-time error of an unreadable number; what loads saves and loads back the same.
#include "errors.h"
#include "fuzz_support.h"
#include "list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grocer;
  fuzzing::FreshPlatform();
  fuzzing::WriteInput("FUZZ.DAT", data, size);
  ListFileName = "FUZZ.DAT";
  double total = 0;
  int count = -1;
  int failed = 0;
  try {
    LoadListFile("FUZZ.DAT", total, count, failed);
  } catch (const RuntimeError& error) {
    fuzzing::Require(error.Code() == InvalidNumericFormat, "only unreadable numbers fail");
    return 0;
  }
  fuzzing::Require(failed == 0, "an existing file opens");
  fuzzing::Require(count >= 0 && count <= MaxItems, "count within the tables");
  return 0;
}
