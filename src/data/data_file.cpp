#include "data_file.h"

#include "numbers.h"
#include "textfile.h"

namespace grocer {

LoadOutcome LoadDataFile() {
  const std::string name(DataFileName);
  Program.ItemCount = 0;
  Program.LoadTruncated = false;
  auto file = TextFileReader::Open(name);
  Program.DataFileVersion = FileVersion{};
  if (!file) {
    Program.LoadFailed = true;
    return LoadOutcome::NotFound;
  }
  while (!file->Eof()) {
    if (Program.ItemCount == MaxItems) {
      Program.LoadTruncated = true;
      Program.DataFileVersion = file->Version();
      return LoadOutcome::LoadedInPart;
    }
    ItemRecord& record = Program.ItemTable[++Program.ItemCount];
    record = ItemRecord{};
    record.FoodGroup = file->ReadText(NameWidth);
    record.FoodItem = file->ReadText(NameWidth);
    record.UnitPrice = file->ReadReal();
    file->ReadLn();
    record.SortKey = record.FoodGroup + record.FoodItem;
  }
  // Taken at the end: only a file read whole has the checksum a save compares.
  Program.DataFileVersion = file->Version();
  return LoadOutcome::Loaded;
}

std::string DataLine(const ItemRecord& record) {
  return record.FoodGroup + record.FoodItem + RealField(record.UnitPrice) + "\r\n";
}

SaveOutcome SaveDataFile(const std::function<bool(int index)>& isExcluded) {
  AtomicFileWriter file{std::string(DataFileName), Program.DataFileVersion};
  for (int i = 1; i <= Program.ItemCount; ++i) {
    if (isExcluded && isExcluded(i)) continue;
    file.Write(DataLine(Program.ItemTable[i]));
  }
  const SaveOutcome outcome = file.Commit();
  if (outcome == SaveOutcome::Saved) Program.DataFileVersion = file.SavedVersion();
  return outcome;
}

}  // namespace grocer
