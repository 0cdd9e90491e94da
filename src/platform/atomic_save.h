// One save as a side of the platform makes it: the steps that reach the system. The
// writer (atomic_writer.cpp) buffers the new contents, takes their checksum and drives
// the steps; each side implements BeginSave.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "textfile.h"

namespace grocer {

struct AtomicFileWriter::Save {
  Save(const std::string& fileName, std::optional<FileVersion> expectedVersion)
      : name(fileName), expected(expectedVersion) {}
  virtual ~Save() = default;
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  // Another copy held the folder's lock for all of the patience: nothing is written.
  virtual bool IsBusy() const = 0;
  // The next bytes of the new contents (their checksum already taken), to the temporary.
  virtual void WriteContents(std::string_view bytes) = 0;
  // Checks the version and puts the new contents in place; saved is then their version.
  virtual SaveOutcome Finish() = 0;

  const std::string& name;  // the user's name for the file, for run-time errors
  std::optional<FileVersion> expected;
  ContentChecksum checksum;  // of the new contents written so far
  FileVersion saved;
};

// Refuses what may not be saved (a run-time error naming the file), takes the lock of
// the file's folder and creates the temporary beside the file, unless the lock is busy.
std::unique_ptr<AtomicFileWriter::Save> BeginSave(const std::string& name,
                                                  std::optional<FileVersion> expected);

}  // namespace grocer
