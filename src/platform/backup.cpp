/*
 * Works out a backup's name, decides from what already has that name whether a save may make one,
 * and queues the reasons when it may not. The queue and the record of what was told share one
 * static object. Taking the notices empties only the queue, so one already handed out stays silent
 * until the reset.
 */
#include "backup.h"
#include "file_notices.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>
#include <vector>

namespace grocer {

namespace {

constexpr std::string_view BackupExtension = "BAK";

bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

struct Pending {
  std::vector<BackupNotice> notices;
  std::set<std::pair<std::string, BackupNotice::Reason>> told;
};

Pending& Notices() {
  static Pending pending;
  return pending;
}

}  // namespace

// GROCERS.DAT gives GROCERS.BAK and LIST gives LIST.BAK; a point in first place starts no
// extension, so .list gives .list.BAK.
std::string BackupName(std::string_view base) {
  const auto dot = base.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot > 0;
  if (hasExtension && SameLetters(base.substr(dot + 1), BackupExtension)) return {};
  return std::string(hasExtension ? base.substr(0, dot) : base) + "." +
         std::string(BackupExtension);
}

// Sets reason only when it returns Refused. A second name of the file itself is settled before
// trust is looked at.
BackupPlan PlanBackup(const BackupEntry& entry, bool rewritesInPlace,
                      BackupNotice::Reason& reason) {
  if (!entry.exists) return BackupPlan::Make;
  if (entry.link) {
    reason = BackupNotice::Reason::Link;
  } else if (!entry.plainFile) {
    reason = BackupNotice::Reason::NotAFile;
  } else if (entry.sameFile) {
    return rewritesInPlace ? BackupPlan::Make : BackupPlan::HaveOne;
  } else if (!entry.trusted) {
    reason = BackupNotice::Reason::OtherUsers;
  } else {
    return BackupPlan::Make;
  }
  return BackupPlan::Refused;
}

void AddBackupNotice(BackupNotice notice) {
  Pending& pending = Notices();
  if (!pending.told.emplace(notice.backupPath, notice.reason).second) return;
  pending.notices.push_back(std::move(notice));
}

void ForgetBackupNotices() {
  Notices() = Pending{};
}

std::vector<BackupNotice> TakeBackupNotices() {
  return std::exchange(Notices().notices, {});
}

}  // namespace grocer
