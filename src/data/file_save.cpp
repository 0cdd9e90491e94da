#include "file_save.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace grocer {

namespace {

// Anything by that name, a link (dangling or not), a folder or a file another user put
// there, makes the name taken: a kept copy only ever creates a new file.
bool IsNameTaken(const std::string& name) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(name, error);
  return status.type() != std::filesystem::file_type::not_found;
}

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

// Expecting no file, a save creates one or writes nothing: a name taken between the
// look and the save is passed over like one taken before.
SaveResult KeepBeside(const std::string& name, std::string_view contents) {
  for (int number = 1; number <= KeptCopyCount; ++number) {
    const std::string kept = KeptCopyName(name, number);
    if (IsNameTaken(kept)) continue;
    FileVersion saved;
    const SaveOutcome outcome = WriteWholeFile(kept, contents, FileVersion{}, saved);
    if (outcome == SaveOutcome::Saved) return {SaveOutcome::ChangedElsewhere, kept};
    if (outcome == SaveOutcome::Busy) return {SaveOutcome::Busy};
  }
  return {SaveOutcome::ChangedElsewhere};
}

}  // namespace

SaveResult SaveWholeFile(const std::string& name, std::string_view contents, LoadedFile& file) {
  FileVersion saved;
  const SaveOutcome outcome = WriteWholeFile(name, contents, file.Version, saved);
  if (outcome == SaveOutcome::Saved) file.Version = saved;
  if (outcome != SaveOutcome::ChangedElsewhere) return {outcome};
  return KeepBeside(name, contents);
}

std::string KeptCopyName(std::string_view name, int number) {
  char extension[8];
  std::snprintf(extension, sizeof extension, ".K%02d", number);
  return std::string(name.substr(0, name.rfind('.'))) + extension;
}

}  // namespace grocer
