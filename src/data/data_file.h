// The price database file GROCERS.DTA: one 57-character line per item (group and item
// blank-padded to 20, the price as a RealField), CR LF after each.
#pragma once

#include <functional>
#include <string>

#include "file_save.h"
#include "tables.h"
#include "text_reader.h"

namespace grocer {

// Loads the whole file into ItemTable and says what happened; draws nothing. A missing
// file leaves ItemCount 0 and sets LoadFailed; more than MaxItems lines load the first
// MaxItems and mark DataFile loaded in part. A file that cannot be read is a run-time error.
LoadOutcome LoadDataFile();
// The line of one record, line end included.
std::string DataLine(const ItemRecord& record);
// The file's bytes for records 1 to ItemCount, less those excluded.
std::string DataFileContents(const std::function<bool(int index)>& isExcluded = {});
// Rewrites the file atomically with DataFileContents, unless it changed since the
// version DataFile holds was taken: then they are kept beside it (SaveWholeFile).
SaveResult SaveDataFile(const std::function<bool(int index)>& isExcluded = {});

}  // namespace grocer
