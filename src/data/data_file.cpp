#include "data_file.h"

#include "numbers.h"
#include "textfile.h"

namespace grocer {

LoadOutcome LoadDataFile() {
  const std::string name(DataFileName);
  ItemCount = 0;
  LoadTruncated = false;
  auto file = TextFileReader::Open(name);
  DataFileVersion = file ? file->Version() : FileVersion{};
  if (!file) {
    LoadFailed = 1;
    return LoadOutcome::NotFound;
  }
  while (!file->Eof()) {
    if (ItemCount == MaxItems) {
      LoadTruncated = true;
      return LoadOutcome::LoadedInPart;
    }
    ItemRecord& record = ItemTable[static_cast<std::size_t>(++ItemCount)];
    record = ItemRecord{};
    record.FoodGroup = file->ReadText(NameWidth);
    record.FoodItem = file->ReadText(NameWidth);
    record.UnitPrice = file->ReadReal();
    file->ReadLn();
    record.SortKey = record.FoodGroup + record.FoodItem;
  }
  return LoadOutcome::Loaded;
}

std::string DataLine(const ItemRecord& record) {
  return record.FoodGroup + record.FoodItem + RealField(record.UnitPrice) + "\r\n";
}

SaveOutcome SaveDataFile(const std::function<bool(int index)>& isExcluded) {
  AtomicFileWriter file{std::string(DataFileName), DataFileVersion};
  for (int i = 1; i <= ItemCount; ++i) {
    if (isExcluded && isExcluded(i)) continue;
    file.Write(DataLine(ItemTable[static_cast<std::size_t>(i)]));
  }
  const SaveOutcome outcome = file.Commit();
  if (outcome == SaveOutcome::Saved) DataFileVersion = file.SavedVersion();
  return outcome;
}

}  // namespace grocer
