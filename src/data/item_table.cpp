#include "tables.h"

namespace grocer {

ProgramState Program;

void ClearItemTable() {
  Program.LoadFailed = false;
  Program.ItemTable.Fill(ItemRecord{});
}

void ResetTables() {
  Program = ProgramState{};
}

std::string PadName(std::string_view name) {
  std::string padded(name);
  if (padded.size() < NameWidth) padded.resize(NameWidth, ' ');
  return padded;
}

}  // namespace grocer
