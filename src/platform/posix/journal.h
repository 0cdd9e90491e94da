// The journal of a rewrite in place: the rewrite itself, room first, and completing or
// setting aside a journal a cut-off save left. The rules of its contents are
// journal_format.h's; the save (atomic_save.cpp) writes it.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "journal_format.h"
#include "link_trust.h"

namespace grocer {

struct RewriteResult {
  int error = 0;            // 0, or the OS error that stopped it
  bool rolledBack = false;  // stopped making room: the file is as it was
};

// Makes contents the file's, in place. First the part beyond oldSize, which takes the
// room the new contents need: if that fails (a full disk) the file is cut back to its
// old size, whole as it was. Then the rest from the start, cut to length, the time kept
// after notBefore, synced.
RewriteResult RewriteInPlace(int target, std::string_view contents, std::uint64_t oldSize,
                             const std::timespec& notBefore, const std::string& name);

// What has the journal's name beside place's entry, as "device:inode"; "" for nothing.
std::string JournalIdentity(const TrustedPlace& place);

// The new contents of the journal beside place's entry, when the journal is one that
// RecoverJournal would complete the file from, open as fd with status file: a complete
// version of the file, for a reader that may not complete it. Nothing is changed.
std::optional<std::string> JournalledNewContents(const TrustedPlace& place, int fd,
                                                 const struct stat& file, const std::string& name);

// The mark of a rewrite in place on the open file (journal_format.h), when it has one of
// ours; marking sets it and syncs it to storage, false where it cannot be set (a system or
// file system without user attributes: the rewrite is then known by its own name alone).
std::optional<RewriteMarker> RewriteMarkerOf(int fd);
bool MarkRewrite(int fd, const RewriteMarker& marker);
void UnmarkRewrite(int fd);

// What the mark on the open file (status file) proves, for a reader by any of its names
// that may not complete the rewrite: that the file is already the new contents (whole),
// or the new contents of the journal it names, when that journal, found by trusted links
// only, is whole and the cut-off rewrite of this very file. Neither: the file may be torn.
struct MarkedVersion {
  bool whole = false;
  std::optional<std::string> contents;
};
MarkedVersion ProveMarkedVersion(int fd, const struct stat& file, const std::string& name);

// Completes the rewrite the mark on the file at place's entry tells of, under the file's
// lock (waited for up to patience), as RecoverJournal would from the journal the mark
// names; then removes that journal where the user may (a notice where not) and the mark
// last. A file already whole loses its mark. Done when it changed the file or the mark
// was gone meanwhile: the file is to be opened again; Left when the rewrite is not this
// user's to complete or cannot be proven; Busy when the lock was.
enum class MarkedRewrite { Done, Left, Busy };
MarkedRewrite CompleteMarkedRewrite(const TrustedPlace& place, const std::string& name,
                                    std::chrono::milliseconds patience);

// With the folder locked (folderFd its open folder, or -1): completes the file from the
// journal beside it when the journal is the user's or the file owner's, whole, and the
// cut-off rewrite of the file as it is now; sets any other journal aside, or leaves it
// where it is when it may not be moved, and reports it (AddJournalNotice). name is the
// user's name of the file, for run-time errors and notices.
void RecoverJournal(const TrustedPlace& place, int folderFd, const std::string& name);

}  // namespace grocer
