// The journal of a rewrite in place, as bytes: its name beside the file, its header, and
// the check that decides whether it may complete the file. Pure functions; journal.h
// reads and applies journals, the save (atomic_save.cpp) writes them.
//
// A journal holds a fixed-size header, the new contents and the old ones. The header
// names the file (device and inode) and gives the size and checksum of both contents, so
// that a journal cut short, damaged or written for another file is never applied. The
// old contents let a reader tell a file cut off in the middle of this rewrite (every
// byte the old one or the new one) from a file someone changed since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_version.h"

namespace grocer {

inline constexpr std::size_t JournalHeaderSize = 256;

struct JournalHeader {
  std::uint64_t device = 0, inode = 0;
  std::uint64_t newSize = 0, newChecksum = 0;
  std::uint64_t oldSize = 0, oldChecksum = 0;
  friend bool operator==(const JournalHeader&, const JournalHeader&) = default;
};

// Exactly JournalHeaderSize bytes: one line of text padded with blanks.
std::string JournalHeaderText(const JournalHeader& header);
// The header at the start of a journal, read strictly: nothing for anything else.
std::optional<JournalHeader> ParseJournalHeader(std::string_view journal);

// Whether current is what a rewrite in place of old by next could have left, cut off at
// any point, a power cut included: every byte the old or the new one at its place (the
// room beyond the old end possibly still zero), the length the old, the new, or between
// them while the file grows.
bool IsPartialRewrite(std::string_view old, std::string_view next, std::string_view current);

// What the header alone tells, before any contents are read: whether a journal of
// journalSize bytes with that header may be the cut-off rewrite of the file with that
// device and inode, now currentSize bytes long.
bool MayBeJournalOf(const JournalHeader& header, std::uint64_t journalSize, std::uint64_t device,
                    std::uint64_t inode, std::uint64_t currentSize);

// The new contents of journal when it is whole and the interrupted rewrite of the file
// with that device and inode whose contents are now current; nothing otherwise.
std::optional<std::string_view> JournalledContents(std::string_view journal, std::uint64_t device,
                                                   std::uint64_t inode, std::string_view current);

// ".<base>.journal", beside the file itself: in the folder its name leads to once the
// links are followed.
std::string JournalName(std::string_view base);
// Whether base is a journal's name: ".<base of a file>.journal".
bool IsJournalName(std::string_view base);
// Where an unusable journal is set aside: ".<base>.journal.unusable", then with 2 to 9
// after it.
std::string SetAsideJournalName(std::string_view base, int attempt);

// The mark a rewrite in place sets on the file itself before it starts and removes once its
// journal is gone, so that a reader by any of the file's names, in any folder, finds the
// journal: its absolute path, and the size and checksum of the new contents, which prove
// the file whole where the rewrite was done and only the mark was left.
struct RewriteMarker {
  std::uint64_t newSize = 0, newChecksum = 0;
  std::string journal;
  friend bool operator==(const RewriteMarker&, const RewriteMarker&) = default;
};
inline constexpr const char* RewriteMarkerAttribute = "user.grocer.journal";
// Longer than any mark a save sets: a longer value is no mark of ours.
inline constexpr std::size_t MaxRewriteMarkerSize = 8192;

std::string RewriteMarkerText(const RewriteMarker& marker);
// Read strictly: nothing for anything else, a relative path included.
std::optional<RewriteMarker> ParseRewriteMarker(std::string_view text);

}  // namespace grocer
