/*
 * Turns journal headers and rewrite marks into text and back, and decides whether a journal may
 * complete a file. MayBeJournalOf judges by the header and sizes alone; JournalledContents repeats
 * those tests on the whole journal, then adds both checksums and a byte-by-byte comparison with
 * the file. Each writer and its parser share one strict layout, so they have to change together.
 */
#include "journal_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

namespace grocer {

namespace {

constexpr std::string_view Magic = "grocer journal 1";
// Ends in a blank, so the size follows directly; Magic does not, which gives the header parser its
// empty first word.
constexpr std::string_view MarkerMagic = "grocer rewrite 1 new ";
constexpr std::string_view JournalSuffix = ".journal";

// Splits at every single blank and keeps empty words: "a  b" gives "a", "" and "b", so a doubled
// blank in a header shifts the words and gets it refused.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const auto space = line.find(' ');
    words.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return words;
}

// The whole text must be digits of the base: "12x", a sign or a value beyond 64 bits fails.
bool ParseNumber(std::string_view text, std::uint64_t& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// The lengths a rewrite of a file of oldSize to newSize may leave it at.
bool SizeFitsRewrite(std::uint64_t oldSize, std::uint64_t newSize, std::uint64_t currentSize) {
  // RewriteInPlace grows the file before touching the old part and shrinks it in one cut at the
  // end. From 10 to 15 bytes, any length from 10 to 15 fits; from 10 to 6, only 10 or 6.
  if (newSize > oldSize) return currentSize >= oldSize && currentSize <= newSize;
  return currentSize == oldSize || currentSize == newSize;
}

}  // namespace

std::string JournalHeaderText(const JournalHeader& header) {
  char line[JournalHeaderSize];
  // At most 155 characters, with three numbers of 20 digits... four in all, so the line is never
  // cut short and length stays within the buffer.
  const int length = std::snprintf(
      line, sizeof line, "%.*s device %llu inode %llu new %llu %016llx old %llu %016llx",
      static_cast<int>(Magic.size()), Magic.data(), static_cast<unsigned long long>(header.device),
      static_cast<unsigned long long>(header.inode),
      static_cast<unsigned long long>(header.newSize),
      static_cast<unsigned long long>(header.newChecksum),
      static_cast<unsigned long long>(header.oldSize),
      static_cast<unsigned long long>(header.oldChecksum));
  std::string text(line, static_cast<std::size_t>(length));
  // Padding to 255 and then the newline puts the new contents at a fixed offset.
  text.resize(JournalHeaderSize - 1, ' ');
  text.push_back('\n');
  return text;
}

std::optional<JournalHeader> ParseJournalHeader(std::string_view journal) {
  if (journal.size() < JournalHeaderSize || journal[JournalHeaderSize - 1] != '\n')
    return std::nullopt;
  std::string_view line = journal.substr(0, JournalHeaderSize - 1);
  while (!line.empty() && line.back() == ' ')
    line.remove_suffix(1);
  if (!line.starts_with(Magic)) return std::nullopt;
  const auto words = Words(line.substr(Magic.size()));
  // An empty first word: the blank after the magic.
  if (words.size() != 11 || !words[0].empty() || words[1] != "device" || words[3] != "inode" ||
      words[5] != "new" || words[8] != "old" || words[7].size() != 16 || words[10].size() != 16)
    return std::nullopt;
  JournalHeader header;
  if (!ParseNumber(words[2], header.device) || !ParseNumber(words[4], header.inode) ||
      !ParseNumber(words[6], header.newSize) || !ParseNumber(words[7], header.newChecksum, 16) ||
      !ParseNumber(words[9], header.oldSize) || !ParseNumber(words[10], header.oldChecksum, 16))
    return std::nullopt;
  return header;
}

bool IsPartialRewrite(std::string_view old, std::string_view next, std::string_view current) {
  if (!SizeFitsRewrite(old.size(), next.size(), current.size())) return false;
  for (std::size_t i = 0; i < current.size(); ++i) {
    const char c = current[i];
    // Bytes may mix in any order, as storage may keep them so. With old "abc" and next "abXYZ", a
    // current "abc", zero, "Z" passes: the zero is room not yet written. "abQ" fails, as Q is
    // neither c nor X.
    const bool asOld = i < old.size() ? c == old[i] : c == '\0';
    const bool asNew = i < next.size() && c == next[i];
    if (!asOld && !asNew) return false;
  }
  return true;
}

bool MayBeJournalOf(const JournalHeader& header, std::uint64_t journalSize, std::uint64_t device,
                    std::uint64_t inode, std::uint64_t currentSize) {
  if (header.device != device || header.inode != inode || journalSize < JournalHeaderSize)
    return false;
  const std::uint64_t body = journalSize - JournalHeaderSize;
  // Comparing before subtracting keeps a huge newSize from wrapping round. A journal of 264 bytes
  // has a body of 8, so a newSize of 5 requires an oldSize of 3.
  return header.newSize <= body && body - header.newSize == header.oldSize &&
         SizeFitsRewrite(header.oldSize, header.newSize, currentSize);
}

std::optional<std::string_view> JournalledContents(std::string_view journal, std::uint64_t device,
                                                   std::uint64_t inode, std::string_view current) {
  const auto header = ParseJournalHeader(journal);
  if (!header || header->device != device || header->inode != inode) return std::nullopt;
  const std::string_view body = journal.substr(JournalHeaderSize);
  if (header->newSize > body.size() || body.size() - header->newSize != header->oldSize)
    return std::nullopt;
  const std::string_view next = body.substr(0, header->newSize);
  const std::string_view old = body.substr(header->newSize);
  // The old contents are checked too, since the comparison below relies on them to recognise a
  // file changed since.
  if (ChecksumOf(next) != header->newChecksum || ChecksumOf(old) != header->oldChecksum)
    return std::nullopt;
  if (!IsPartialRewrite(old, next, current)) return std::nullopt;
  // A view into journal, valid only while the caller keeps those bytes.
  return next;
}

std::string JournalName(std::string_view base) {
  return "." + std::string(base) + ".journal";
}

bool IsJournalName(std::string_view base) {
  // The length must exceed 9, so that at least one character stands between the leading dot and
  // the suffix: ".a.journal" has 10.
  return base.size() > 1 + JournalSuffix.size() && base.starts_with('.') &&
         base.ends_with(JournalSuffix);
}

std::string RewriteMarkerText(const RewriteMarker& marker) {
  char numbers[64];
  const int length = std::snprintf(numbers, sizeof numbers, "%llu %016llx ",
                                   static_cast<unsigned long long>(marker.newSize),
                                   static_cast<unsigned long long>(marker.newChecksum));
  return std::string(MarkerMagic) + std::string(numbers, static_cast<std::size_t>(length)) +
         marker.journal;
}

std::optional<RewriteMarker> ParseRewriteMarker(std::string_view text) {
  if (text.size() > MaxRewriteMarkerSize || !text.starts_with(MarkerMagic)) return std::nullopt;
  text.remove_prefix(MarkerMagic.size());
  const auto first = text.find(' ');
  // Only the first two blanks separate; the path comes last and may hold blanks itself.
  const auto second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  RewriteMarker marker;
  const std::string_view checksum = text.substr(first + 1, second - first - 1);
  const std::string_view path = text.substr(second + 1);
  // A zero byte would end the path early once it is passed on as a C string.
  if (!ParseNumber(text.substr(0, first), marker.newSize) || checksum.size() != 16 ||
      !ParseNumber(checksum, marker.newChecksum, 16) || !path.starts_with('/') ||
      path.find('\0') != std::string_view::npos)
    return std::nullopt;
  marker.journal = std::string(path);
  return marker;
}

// The result no longer ends in the journal suffix, so IsJournalName refuses it and a mark cannot
// lead to it.
std::string SetAsideJournalName(std::string_view base, int attempt) {
  return JournalName(base) + ".unusable" + (attempt > 1 ? std::to_string(attempt) : "");
}

}  // namespace grocer
