/*
 * Loading fills Program.ItemTable from record 1 up and notes in Program.DataFile the version it
 * found. Saving joins the records back into lines and passes them with that version to
 * SaveWholeFile, so each save is checked against the last load.
 */
#include "data_file.h"

#include "numbers.h"
#include "text_reader.h"

namespace grocer {

LoadOutcome LoadDataFile() {
  const std::string name(DataFileName);
  Program.ItemCount = 0;
  auto file = TextFileReader::Open(name);
  // Replacing the whole struct also forgets any kept copy, so the next save that fails writes a
  // new one.
  Program.DataFile = {FileVersion{}, false};
  if (!file) {
    Program.LoadFailed = true;
    return LoadOutcome::NotFound;
  }
  while (!file->Eof()) {
    // Tested only while input remains: exactly 180 lines load whole, a 181st makes it a part load.
    if (Program.ItemCount == MaxItems) {
      Program.DataFile = {file->Version(), true};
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
  Program.DataFile.Version = file->Version();
  return LoadOutcome::Loaded;
}

std::string DataLine(const ItemRecord& record) {
  return record.FoodGroup + record.FoodItem + RealField(record.UnitPrice) + "\r\n";
}

std::string DataFileContents(const std::function<bool(int index)>& isExcluded) {
  std::string contents;
  for (int i = 1; i <= Program.ItemCount; ++i) {
    // An empty function excludes nothing; calling it would throw std::bad_function_call.
    if (isExcluded && isExcluded(i)) continue;
    contents += DataLine(Program.ItemTable[i]);
  }
  return contents;
}

SaveResult SaveDataFile(const std::function<bool(int index)>& isExcluded) {
  return SaveWholeFile(std::string(DataFileName), DataFileContents(isExcluded), Program.DataFile);
}

}  // namespace grocer
