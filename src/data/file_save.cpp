#include "file_save.h"

#include <cstdio>
#include <optional>

#include "atomic_writer.h"
#include "errors.h"

namespace grocer {

namespace {

// The contents are handed to the writer a buffer's worth at a time, so that a long file
// goes out in several writes, as when it was written line by line.
constexpr std::size_t WritePiece = 4096;

SaveOutcome WriteWholeFile(const std::string& name, std::string_view contents,
                           const std::optional<FileVersion>& expected, FileVersion& saved) {
  AtomicFileWriter file{name, expected};
  for (std::size_t done = 0; done < contents.size(); done += WritePiece)
    file.Write(contents.substr(done, WritePiece));
  const SaveOutcome outcome = file.Commit();
  if (outcome == SaveOutcome::Saved) saved = file.SavedVersion();
  return outcome;
}

// The first free kept-copy name in folder ("" for the file's own) of name's base: the
// name written, or "" when every one is taken.
std::string KeepAtFreeName(const std::string& folder, const std::string& name,
                           std::string_view contents) {
  for (int number = 1; number <= KeptCopyCount; ++number) {
    std::string kept = folder + KeptCopyName(name, number);
    if (WriteNewFile(kept, contents)) return kept;
  }
  return {};
}

std::string BaseName(const std::string& name) {
  const auto slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The contents written as a new file, beside name or at home. Nothing kept: KeptName
// empty; a failure to write beside name is then its run-time error, unless quiet.
SaveResult KeepContents(const std::string& name, std::string_view contents, bool quiet) {
  std::optional<RuntimeError> besideFailed;
  try {
    if (std::string kept = KeepAtFreeName("", name, contents); !kept.empty())
      return {.KeptName = kept};
  } catch (const RuntimeError& error) {
    besideFailed = error;  // the folder may not be written: the home may
  }
  if (const auto home = UserHomeFolder()) {
    try {
      const std::string kept = KeepAtFreeName(*home, BaseName(name), contents);
      if (!kept.empty()) return {.KeptName = kept, .KeptInHome = true};
    } catch (const RuntimeError&) {
      // Said as the failure beside the file, where the user looks for it.
    }
  }
  if (besideFailed && !quiet) throw *besideFailed;
  return {};
}

// The user's version of file, kept once: a save that keeps failing the same way (the
// user trying again) names the copy already made.
SaveResult KeepOnce(const std::string& name, std::string_view contents, LoadedFile& file,
                    SaveOutcome outcome) {
  const std::uint64_t checksum = ChecksumOf(contents);
  if (!file.KeptName.empty() && file.KeptChecksum == checksum)
    return {outcome, file.KeptName, file.KeptInHome};
  SaveResult kept = KeepContents(name, contents, outcome != SaveOutcome::ChangedElsewhere);
  kept.Outcome = outcome;
  file.KeptName = kept.KeptName;
  file.KeptInHome = kept.KeptInHome;
  file.KeptChecksum = checksum;
  return kept;
}

}  // namespace

SaveResult SaveWholeFile(const std::string& name, std::string_view contents, LoadedFile& file) {
  FileVersion saved;
  SaveOutcome outcome = SaveOutcome::Saved;
  try {
    outcome = WriteWholeFile(name, contents, file.Version, saved);
  } catch (const SaveRefused&) {
    SaveResult kept = KeepOnce(name, contents, file, SaveOutcome::Refused);
    if (kept.KeptName.empty()) throw;
    return kept;
  }
  if (outcome == SaveOutcome::Saved) {
    file.Version = saved;
    file.KeptName.clear();
    return {outcome};
  }
  SaveResult kept = KeepOnce(name, contents, file, outcome);
  if (outcome == SaveOutcome::Busy) kept.Holder = LockHolderOf(name);
  return kept;
}

std::string KeptCopyName(std::string_view name, int number) {
  char extension[8];
  std::snprintf(extension, sizeof extension, ".K%02d", number);
  return std::string(name.substr(0, name.rfind('.'))) + extension;
}

}  // namespace grocer
