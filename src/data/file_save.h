// Saving a whole file from the tables without undoing anyone's work: the file is
// rewritten only if it is still the version its last load found; if another copy of the
// program saved it meanwhile, what this copy would have written is kept in a new file
// beside it instead, under a name the user is told.
#pragma once

#include <string>
#include <string_view>

#include "tables.h"
#include "textfile.h"

namespace grocer {

struct SaveResult {
  SaveOutcome Outcome = SaveOutcome::Saved;
  // After ChangedElsewhere: the file beside it that now holds the contents, or empty
  // when no name for one was free.
  std::string KeptName = {};
};

// Rewrites name with contents if it is still file's version, and gives file the version
// saved. Otherwise the file is left as the other copy saved it, and the contents go to
// the first free kept-copy name (KeptCopyName). Busy: nothing is written anywhere.
SaveResult SaveWholeFile(const std::string& name, std::string_view contents, LoadedFile& file);

inline constexpr int KeptCopyCount = 99;
// The names a kept copy of name may take, number 1 to KeptCopyCount: its base name with
// the extension K01 to K99 (GROCERS.K01, 10-14-87.K01), in the same 8.3 form, never
// *.DAT, so that a kept list is not taken for a list until the user renames it.
std::string KeptCopyName(std::string_view name, int number);

}  // namespace grocer
