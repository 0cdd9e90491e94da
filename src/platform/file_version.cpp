/*
 * Compares file versions by everything but the checksum, and computes that checksum byte by byte.
 */
#include "file_version.h"

namespace grocer {

bool SameCheapFields(const FileVersion& a, const FileVersion& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

void ContentChecksum::Add(std::string_view bytes) {
  constexpr std::uint64_t Prime = 0x100000001b3ULL;
  for (const char c : bytes) {
    // Without the cast, a byte such as 0xE9 would be sign-extended over the upper bits where char
    // is signed.
    value_ ^= static_cast<unsigned char>(c);
    value_ *= Prime;
  }
}

std::uint64_t ChecksumOf(std::string_view bytes) {
  ContentChecksum checksum;
  checksum.Add(bytes);
  return checksum.Value();
}

}  // namespace grocer
