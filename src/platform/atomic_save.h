// One save, step by step. The order of the steps and every point where a test injects a
// fault are the policy's, written once (atomic_save.cpp); each side of the platform
// supplies only its system calls (SaveCalls), from BeginSaveCalls. The writer
// (atomic_writer.cpp) buffers the new contents and hands them to the save.
//
// The steps: the trusted links followed, the save's lock, a cut-off save completed,
// the file opened by its name, the temporary, the contents written, the file's lock and
// the version check, the flush, the contents put in place, the folder synced, the locks
// released. A side that puts in place by rewriting the file (POSIX, for a file with a
// second hard link) completes that rewrite after the folder sync. The version replaced
// is kept as the file's backup (backup.h) between the flush and the put in place, where
// the old file is still under its name; a change to what a lock is belongs to TakeSaveLock
// and LockFile alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_writer.h"
#include "backup.h"
#include "errors.h"
#include "file_version.h"
#include "lock_wait.h"
#include "text_reader.h"

namespace grocer {

// The system calls of one save on one side. Each raises the run-time error of its own
// failure, naming the file; the policy raises the faults it injects.
class SaveCalls {
 public:
  SaveCalls() = default;
  virtual ~SaveCalls() = default;
  SaveCalls(const SaveCalls&) = delete;
  SaveCalls& operator=(const SaveCalls&) = delete;

  // Follows the trusted links to the file's entry; refuses a link another user made and
  // a link that leads to no file.
  virtual void FollowLinks() = 0;
  // The lock that keeps other copies' saves of the file out for the whole save: the
  // folder's on POSIX; on Windows the file's own, or the folder's for a new file.
  virtual LockState TakeSaveLock(std::chrono::milliseconds patience) = 0;
  // Completes what a save of this file that was cut off left, or reports it (POSIX: a
  // journal). Windows puts a cut-off replace's temporary back as it takes the lock, as
  // which lock is the save's depends on whether a file has the name.
  virtual void RecoverCutOffSave() {}
  // The file as its name finds it now that the save's lock is held: refuses anything that
  // may not be replaced (not a regular file, one the user may not write). No file by
  // that name: the save makes a new one.
  virtual void OpenFile() = 0;
  // Creates the temporary beside the file, and gives it what the file must keep.
  virtual void CreateTemporary() = 0;
  // Bytes the temporary holds before the new contents (room for a journal's header).
  virtual std::string Preamble() { return {}; }
  // Each piece of the new contents, before it is written.
  virtual void NoteContents(std::string_view /*bytes*/) {}
  // Writes some of bytes to the temporary: how many (at least one).
  virtual std::size_t WriteSome(std::string_view bytes) = 0;
  // The file's own lock, where putting in place needs it (a rewrite in place).
  virtual LockState LockFile(std::chrono::milliseconds /*patience*/) { return LockState::Held; }
  // The version the file under the name has now: the checksum read only when the cheap
  // fields match expected.
  virtual FileVersion CurrentVersion(const FileVersion& expected) = 0;
  // Bytes the temporary holds after the new contents (a journal's old contents).
  virtual std::string Postscript() { return {}; }
  // The last touches before the flush: the modification time after the old one, the
  // attributes, a journal's header. checksum is that of the new contents.
  virtual void Seal(std::uint64_t contentsSize, std::uint64_t checksum) = 0;
  virtual void Flush() = 0;
  virtual void CloseTemporary() = 0;
  // The file's name in its folder, and another name beside it as the user would give it.
  virtual std::string BaseName() const = 0;
  virtual std::string PathBeside(const std::string& name) const = 0;
  // What has the backup's name beside the file, links not followed; nothing for a new
  // file, which has no backup.
  virtual std::optional<BackupEntry> FindBackup(const std::string& backup) const = 0;
  // Keeps the old file under the backup's name, in place of the user's earlier backup,
  // now or as it is put in place: 0, or the OS error of a backup that could not be made.
  virtual int KeepBackup(const std::string& backup) = 0;
  // Removes the user's earlier backup, which is not the version the save replaced.
  virtual void RemoveBackup(const std::string& backup) = 0;
  // The temporary takes the file's name (or commits a rewrite in place).
  virtual void PutInPlace() = 0;
  // After PutInPlace: 0, or the OS error for which it had to do without the backup.
  virtual int BackupLost() const { return 0; }
  virtual void SyncFolder() = 0;
  // True when putting in place committed a rewrite that RewriteFile then makes.
  virtual bool RewritesInPlace() const { return false; }
  virtual void RewriteFile() {}
  virtual void RemoveJournal() {}
  // The version the file has after the save, without the checksum.
  virtual FileVersion SavedVersion() = 0;
  // Releases the locks; the save is done.
  virtual void Release() = 0;
  // Removes the temporary of a save that did not end, and releases the locks.
  virtual void Abandon() = 0;
};

// The calls of the system's side for one save of name.
std::unique_ptr<SaveCalls> BeginSaveCalls(const std::string& name);

// The policy: the steps in order, each call of the side behind the fault it may be made
// to fail with.
class AtomicFileWriter::Save {
 public:
  Save(const std::string& name, std::optional<FileVersion> expected);
  ~Save();
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  // Another copy held the save's lock for all of the patience: nothing is written.
  bool IsBusy() const { return busy_; }
  // The next bytes of the new contents, to the temporary.
  void WriteContents(std::string_view bytes);
  // Checks the version and puts the new contents in place.
  SaveOutcome Finish();
  FileVersion SavedVersion() const { return saved_; }

 private:
  void Begin();
  void Write(std::string_view bytes);
  void Fail(SaveStep step, IoOperation operation) const;
  void KeepBackup();
  void DoWithoutBackup(bool hadOne);
  SaveOutcome Abandon(SaveOutcome outcome);

  const std::string& name_;  // the user's name for the file, for run-time errors
  std::optional<FileVersion> expected_;
  std::unique_ptr<SaveCalls> calls_;
  bool busy_ = false;
  bool done_ = false;
  std::string backup_;  // the backup's name, once the save makes one
  std::uint64_t size_ = 0;
  ContentChecksum checksum_;  // of the new contents written so far
  FileVersion saved_;
};

// ".<base>.saving-<user>": the one temporary a user's save of that file writes under the
// save's lock. A later save of the same user proves a leftover its own by this name
// and by owning it.
std::string TemporaryName(std::string_view base, std::uint64_t user);
// What the temporary's name adds to "." and the file's name: ".saving-<user>".
std::string TemporarySuffix(std::uint64_t user);
// The same with "." and six random letters or digits after it: a name no save will ever
// prove its own, only for where the fixed one cannot be used.
std::string RandomTemporarySuffix(std::uint64_t user);

}  // namespace grocer
