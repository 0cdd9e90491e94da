/*
 * Queues journal notices until they are taken, and remembers those already told so that taking
 * them does not let them repeat.
 */
#include "file_notices.h"

#include <set>
#include <utility>

#include "backup.h"

namespace grocer {

namespace {

struct Pending {
  std::vector<JournalNotice> notices;
  std::set<std::string> told;
};

Pending& Notices() {
  static Pending pending;
  return pending;
}

}  // namespace

void AddJournalNotice(JournalNotice notice, const std::string& identity) {
  Pending& pending = Notices();
  // The kind is part of the key, so one journal can still be told of once for each different kind.
  const auto key = std::to_string(static_cast<int>(notice.kind)) + " " + identity;
  if (!pending.told.insert(key).second) return;
  pending.notices.push_back(std::move(notice));
}

std::vector<JournalNotice> TakeJournalNotices() {
  return std::exchange(Notices().notices, {});
}

void ForgetFileNotices() {
  Notices() = Pending{};
  ForgetBackupNotices();
}

}  // namespace grocer
