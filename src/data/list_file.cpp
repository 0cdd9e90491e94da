#include "list_file.h"

#include "numbers.h"
#include "text_reader.h"

namespace grocer {

namespace {

// Reads one line into record i of the tables; returns its unit price x quantity.
double ReadListLine(TextFileReader& file, int i) {
  ItemRecord& record = Program.ItemTable[i];
  record.FoodGroup = file.ReadText(NameWidth);
  record.FoodItem = file.ReadText(NameWidth);
  record.UnitPrice = file.ReadReal();
  Program.QuantityTable[i] = file.ReadReal();
  file.ReadReal();  // the stored line total; recomputed below
  file.ReadLn();
  return record.UnitPrice * Program.QuantityTable[i];
}

}  // namespace

ListFileLoad LoadListFile(const std::string& name) {
  auto file = TextFileReader::Open(name);
  Program.ListFile = {FileVersion{}, false};
  if (!file) {
    Program.LoadFailed = true;
    return {LoadOutcome::NotFound};
  }
  ListFileLoad load;
  while (!file->Eof()) {
    if (load.Count == MaxItems) {
      Program.ListFile = {file->Version(), true};
      load.Outcome = LoadOutcome::LoadedInPart;
      return load;
    }
    load.Total += ReadListLine(*file, ++load.Count);
  }
  // Taken at the end: only a file read whole has the checksum a save compares.
  Program.ListFile.Version = file->Version();
  return load;
}

ListLineRecord LoadedListLine(int i) {
  const ItemRecord& record = Program.ItemTable[i];
  return {record.FoodGroup, record.FoodItem, record.UnitPrice, Program.QuantityTable[i]};
}

std::string ListLine(const ListLineRecord& line) {
  return line.FoodGroup + line.FoodItem + RealField(line.UnitPrice) + RealField(line.Quantity) +
         RealField(line.UnitPrice * line.Quantity) + "\r\n";
}

SaveResult SaveListFile(std::span<const ListLineRecord> lines) {
  std::string contents;
  for (const ListLineRecord& line : lines)
    contents += ListLine(line);
  return SaveWholeFile(Program.ListFileName, contents, Program.ListFile);
}

}  // namespace grocer
