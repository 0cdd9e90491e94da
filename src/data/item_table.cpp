#include "crt.h"
#include "tables.h"

namespace grocer {

ItemTableType ItemTable;
int ItemCount = 0;
QuantityTableType QuantityTable{};
int LoadFailed = 0;
bool LoadTruncated = false;
std::optional<FileVersion> DataFileVersion;
std::optional<FileVersion> ListFileVersion;
std::string TodayDate;
std::string ListFileName;
int ListLineCount = 0;

void ClearItemTable() {
  TextColor(White);
  LoadFailed = 0;
  ItemTable.fill(ItemRecord{});
}

void ResetTables() {
  ItemTable.fill(ItemRecord{});
  ItemCount = 0;
  QuantityTable.fill(0.0);
  LoadFailed = 0;
  LoadTruncated = false;
  DataFileVersion.reset();
  ListFileVersion.reset();
  TodayDate.clear();
  ListFileName.clear();
  ListLineCount = 0;
}

std::string PadName(std::string_view name) {
  std::string padded(name);
  if (padded.size() < NameWidth) padded.resize(NameWidth, ' ');
  return padded;
}

}  // namespace grocer
