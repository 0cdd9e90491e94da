// The steps of a save, in order, on every system: atomic_save.h.
#include "atomic_save.h"

#include <random>
#include <utility>

#include "atomic_writer.h"
#include "file_notices.h"
#include "save_hooks.h"

namespace grocer {

AtomicFileWriter::Save::Save(const std::string& name, std::optional<FileVersion> expected)
    : name_(name), expected_(expected), calls_(BeginSaveCalls(name)) {
  try {
    Begin();
  } catch (...) {
    calls_->Abandon();
    throw;
  }
}

AtomicFileWriter::Save::~Save() {
  if (!done_) calls_->Abandon();
}

void AtomicFileWriter::Save::Begin() {
  calls_->FollowLinks();
  const std::chrono::milliseconds patience = CurrentSaveHooks().lockPatience;
  if (calls_->TakeSaveLock(patience) == LockState::Busy) {
    busy_ = true;
    return;
  }
  calls_->RecoverCutOffSave();
  calls_->OpenFile();
  Fail(SaveStep::Create, IoOperation::Open);
  calls_->CreateTemporary();
  Write(calls_->Preamble());
}

void AtomicFileWriter::Save::Fail(SaveStep step, IoOperation operation) const {
  if (const int fault = InjectedFault(step, name_)) RaiseOsError(fault, operation, name_);
}

void AtomicFileWriter::Save::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    Fail(SaveStep::Write, IoOperation::Write);
    bytes.remove_prefix(calls_->WriteSome(bytes));
  }
}

void AtomicFileWriter::Save::WriteContents(std::string_view bytes) {
  checksum_.Add(bytes);
  size_ += bytes.size();
  calls_->NoteContents(bytes);
  Write(bytes);
}

SaveOutcome AtomicFileWriter::Save::Abandon(SaveOutcome outcome) {
  done_ = true;
  calls_->Abandon();
  return outcome;
}

SaveOutcome AtomicFileWriter::Save::Finish() {
  const std::chrono::milliseconds patience = CurrentSaveHooks().lockPatience;
  if (calls_->LockFile(patience) == LockState::Busy) return Abandon(SaveOutcome::Busy);
  if (expected_ && calls_->CurrentVersion(*expected_) != *expected_)
    return Abandon(SaveOutcome::ChangedElsewhere);
  Write(calls_->Postscript());
  calls_->Seal(size_, checksum_.Value());
  Fail(SaveStep::Flush, IoOperation::Write);
  calls_->Flush();
  // The temporary is closed even when its close is made to fail.
  const int closeFault = InjectedFault(SaveStep::Close, name_);
  calls_->CloseTemporary();
  if (closeFault != 0) RaiseOsError(closeFault, IoOperation::Close, name_);
  KeepBackup();
  Fail(SaveStep::Rename, IoOperation::Write);
  calls_->PutInPlace();
  if (!backup_.empty() && calls_->BackupLost() != 0) DoWithoutBackup(true);
  calls_->SyncFolder();  // a rewrite in place is committed from here on
  if (calls_->RewritesInPlace()) {
    calls_->RewriteFile();
    Fail(SaveStep::RemoveJournal, IoOperation::Write);
    calls_->RemoveJournal();
    calls_->SyncFolder();
  }
  saved_ = calls_->SavedVersion();
  saved_.checksum = checksum_.Value();
  done_ = true;
  calls_->Release();
  return SaveOutcome::Saved;
}

// The file replaced, kept beside it where the backup's name allows (PlanBackup). One
// that cannot be made leaves none at all, and the save goes on.
void AtomicFileWriter::Save::KeepBackup() {
  const std::string backup = BackupName(calls_->BaseName());
  if (backup.empty()) return;
  const std::optional<BackupEntry> entry = calls_->FindBackup(backup);
  if (!entry) return;  // a new file: nothing is replaced
  BackupNotice::Reason reason{};
  switch (PlanBackup(*entry, calls_->RewritesInPlace(), reason)) {
    case BackupPlan::HaveOne:
      return;
    case BackupPlan::Refused:
      AddBackupNotice({reason, name_, calls_->PathBeside(backup)});
      return;
    case BackupPlan::Make:
      break;
  }
  backup_ = backup;
  int error = InjectedFault(SaveStep::Backup, name_);
  if (error == 0) error = calls_->KeepBackup(backup);
  if (error != 0) DoWithoutBackup(entry->exists);
}

// What is left by that name is the user's earlier backup, of an older version: it goes.
void AtomicFileWriter::Save::DoWithoutBackup(bool hadOne) {
  if (hadOne) calls_->RemoveBackup(backup_);
  AddBackupNotice({BackupNotice::Reason::NotWritten, name_, calls_->PathBeside(backup_)});
  backup_.clear();
}

std::string TemporaryName(std::string_view base, std::uint64_t user) {
  return "." + std::string(base) + TemporarySuffix(user);
}

std::string TemporarySuffix(std::uint64_t user) {
  return ".saving-" + std::to_string(user);
}

std::string RandomTemporarySuffix(std::uint64_t user) {
  static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix = TemporarySuffix(user) + ".";
  for (int i = 0; i < 6; ++i)
    suffix.push_back(Letters[random() % Letters.size()]);
  return suffix;
}

}  // namespace grocer
