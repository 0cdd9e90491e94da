// Writing text files of the original machine (text_reader.h): every save is atomic and
// durable and keeps the file's links, mode, owner and group; no file is ever created
// through a link. The save's steps are atomic_save.h's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_version.h"

namespace grocer {

enum class SaveOutcome {
  Saved,
  ChangedElsewhere,  // the file is no longer the expected version: nothing written
  Busy,              // another copy kept the file locked: nothing written
  // Not a writer's: what a save of the program's comes to when the writer refused the
  // file (SaveRefused) and the user's version was kept elsewhere.
  Refused,
};

// Builds a file's new contents and puts them in place on Commit. Until then the old
// file is untouched; a writer destroyed before Commit removes its temporary file.
// A symbolic link (a chain too) the user may trust is followed and its final target
// saved; the link stays. A save holds the lock on the target's folder from construction
// to the end of Commit, so that two copies of the program never interleave their saves.
class AtomicFileWriter {
 public:
  // Refuses at once, with the run-time error naming the file, a target that is not a
  // regular file (5), that the user may not write (5), a link another user made (5) or
  // a link that leads to no file (5). With an expected version, Commit writes only if
  // the file is still that version.
  explicit AtomicFileWriter(std::string name, std::optional<FileVersion> expected = std::nullopt);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view text);
  // Writes out, flushes to disk and puts the new contents in place, then syncs the
  // folder. Any failure is a run-time error naming the file; the old file is then
  // still there unchanged.
  SaveOutcome Commit();
  // After Commit gave Saved: the version the file now has, to expect at the next save.
  FileVersion SavedVersion() const;

  // The steps of the save on the system's side (atomic_save.h).
  class Save;

 private:
  void FlushBuffer();

  std::string name_;
  std::string buffer_;
  std::unique_ptr<Save> save_;
};

// Writes contents as a new file of the user's, flushed to disk, only where nothing has
// the name: never through a link, never over anything (false then, nothing written).
// Takes no lock: no other save writes a name that is not there. Any other failure is a
// run-time error naming the file; what it wrote is then removed.
bool WriteNewFile(const std::string& name, std::string_view contents);
// Who holds a lock of the file name leads to or of its folder, in words ("a process of
// user nobody (4242)", "another copy of the program, of user nobody"), where the system
// tells it; "" where it does not.
std::string LockHolderOf(const std::string& name);
// The user's own home folder, ending in the separator, when there is one that the user
// owns; nothing otherwise.
std::optional<std::string> UserHomeFolder();

}  // namespace grocer
