// The temporary of a save once its contents are complete: renamed, before it is put in
// place, to a name that records their length and checksum. ReplaceFileW may move the old
// file away before the new one takes its name (Wine's does); a save killed in between
// leaves no file under the name, and the sealed temporary the one copy. The next read or
// save of the file puts it back, once its bytes prove it complete. A temporary that is
// not sealed proves nothing and is never put back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "link_trust.h"

namespace grocer {

// ".<base>.saving-<user>.<size>-<checksum in 16 hexadecimal digits>".
std::wstring SealedTemporaryName(const std::wstring& base, std::uint64_t user, std::uint64_t size,
                                 std::uint64_t checksum);

// Renames an open file (opened with DELETE), never over anything.
bool RenameOpenFile(HANDLE file, const std::wstring& path);

// With no file under place's name: moves the user's newest sealed temporary of that file
// whose bytes are what its name records into place. True when a file has the name now:
// the one put back, or another copy's. Call with the folder's lock held; a temporary
// sealed less than the patience ago is waited for, as another copy may be putting it in
// place itself.
bool PutBackSealedTemporary(const TrustedPlace& place, std::chrono::milliseconds patience);

}  // namespace grocer
