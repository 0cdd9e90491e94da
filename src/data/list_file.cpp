#include "list_file.h"

#include "numbers.h"
#include "textfile.h"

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

LoadOutcome LoadListFile(const std::string& name, double& total, int& count, bool& failed) {
  total = 0.0;
  Program.LoadTruncated = false;
  auto file = TextFileReader::Open(name);
  Program.ListFileVersion = FileVersion{};
  if (!file) {
    failed = true;
    return LoadOutcome::NotFound;
  }
  count = 0;
  while (!file->Eof()) {
    if (count == MaxItems) {
      Program.LoadTruncated = true;
      Program.ListFileVersion = file->Version();
      return LoadOutcome::LoadedInPart;
    }
    total += ReadListLine(*file, ++count);
  }
  // Taken at the end: only a file read whole has the checksum a save compares.
  Program.ListFileVersion = file->Version();
  return LoadOutcome::Loaded;
}

ListLineRecord LoadedListLine(int i) {
  const ItemRecord& record = Program.ItemTable[i];
  return {record.FoodGroup, record.FoodItem, record.UnitPrice, Program.QuantityTable[i]};
}

std::string ListLine(const ListLineRecord& line) {
  return line.FoodGroup + line.FoodItem + RealField(line.UnitPrice) + RealField(line.Quantity) +
         RealField(line.UnitPrice * line.Quantity) + "\r\n";
}

SaveOutcome SaveListFile(std::span<const ListLineRecord> lines) {
  AtomicFileWriter file{Program.ListFileName, Program.ListFileVersion};
  for (const ListLineRecord& line : lines)
    file.Write(ListLine(line));
  const SaveOutcome outcome = file.Commit();
  if (outcome == SaveOutcome::Saved) Program.ListFileVersion = file.SavedVersion();
  return outcome;
}

}  // namespace grocer
