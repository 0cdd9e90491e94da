// The version of a file's contents: what a save compares with the version it expects, so
// that it never undoes a change it has not seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace grocer {

// Where the file is, its size and modification time, and a checksum of all its bytes.
// Any save changes the place or the time, or the bytes: the checksum sees a change that
// kept the size within one tick of the clock by someone who may not set the time.
struct FileVersion {
  bool exists = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  // None for a file read only in part: such a version matches no file, so nothing is
  // saved over a file this copy has not seen whole.
  std::optional<std::uint64_t> checksum;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// True when the place, size and time are the same: only then need the bytes be compared.
bool SameCheapFields(const FileVersion& a, const FileVersion& b);

// A checksum of bytes given in pieces (64-bit FNV-1a): the same bytes give the same value
// however they are cut.
class ContentChecksum {
 public:
  void Add(std::string_view bytes);
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

std::uint64_t ChecksumOf(std::string_view bytes);

}  // namespace grocer
