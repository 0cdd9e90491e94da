// Saving a whole file from the tables without undoing anyone's work, nor losing what
// the user typed: the file is rewritten only if it is still the version its last load
// found; when it cannot be (another copy of the program saved it meanwhile, someone
// holds its lock, it may no longer be replaced), what this copy would have written is
// kept in a new file of the user's instead, under a name the user is told.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "atomic_writer.h"
#include "tables.h"
#include "text_reader.h"

namespace grocer {

struct SaveResult {
  SaveOutcome Outcome = SaveOutcome::Saved;
  // Unless Saved: the file that now holds the contents, beside the file or in the
  // user's home (KeptInHome, then a whole path), or empty when none could be made.
  std::string KeptName = {};
  bool KeptInHome = false;
  // After Busy: who holds the lock, where the system tells it (LockHolderOf).
  std::string Holder = {};
};

// Rewrites name with contents if it is still file's version, and gives file the version
// saved. Otherwise the file is left as it is and the contents are kept in a new file,
// never over anything and never through a link: at the first free kept-copy name beside
// name, else (all taken, or the folder not writable) at the first free one in the user's
// home; so after ChangedElsewhere (where a failure to write beside name, with no home to
// go to, is its run-time error), after Busy, and after a refusal of the file (Refused;
// with no copy kept anywhere, the refusal's run-time error instead).
SaveResult SaveWholeFile(const std::string& name, std::string_view contents, LoadedFile& file);

inline constexpr int KeptCopyCount = 99;
// The names a kept copy of name may take, number 1 to KeptCopyCount: its base name with
// the extension K01 to K99 (GROCERS.K01, 10-14-87.K01), in the same 8.3 form, never
// *.DAT, so that a kept list is not taken for a list until the user renames it.
std::string KeptCopyName(std::string_view name, int number);

}  // namespace grocer
