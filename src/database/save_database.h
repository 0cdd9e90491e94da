// Rewriting GROCERS.DTA from the database options. A file with more lines than the item
// table holds was loaded only in part and is never rewritten: the lines beyond would be lost.
#pragma once

#include <functional>

#include "error_screen.h"
#include "tables.h"

namespace grocer {

// True when the database may be rewritten; otherwise the refusal is shown on the
// cleared screen (the text window must be the whole screen) and a key is awaited.
inline bool MayRewriteDataFile() {
  return MayRewriteLoadedFile(Program.DataFile.LoadedInPart, DataFileName);
}
// Rebuilds every SortKey from the names, sorts the table and rewrites the file, saying on
// the screen what came of it (SaveAndReport).
void SaveSortedDataFile();
// Rewrites the file without the records excluded, saying on the screen what came of it.
void SaveDataFileReporting(const std::function<bool(int index)>& isExcluded);

}  // namespace grocer
