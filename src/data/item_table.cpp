#include "tables.h"

namespace grocer {

// Global for the reason in tables.h.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
ProgramState Program;

void ResetTables() {
  Program = ProgramState{};
}

std::string PadName(std::string_view name) {
  std::string padded(name);
  if (padded.size() < NameWidth) padded.resize(NameWidth, ' ');
  return padded;
}

}  // namespace grocer
