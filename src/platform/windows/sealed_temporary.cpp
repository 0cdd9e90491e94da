#include "sealed_temporary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "atomic_save.h"
#include "file_version.h"
#include "lock_wait.h"

namespace grocer {

namespace {

constexpr std::size_t ChecksumDigits = 16;

struct Seal {
  std::uint64_t size = 0, checksum = 0;
};

std::string Hexadecimal(std::uint64_t value) {
  std::array<char, ChecksumDigits> digits{};
  for (std::size_t i = digits.size(); i-- > 0; value >>= 4)
    digits[i] = "0123456789abcdef"[value & 0xF];
  return {digits.begin(), digits.end()};
}

std::optional<std::uint64_t> Number(std::wstring_view text, int base) {
  std::string narrow;
  for (const wchar_t c : text) {
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, base);
  if (narrow.empty() || error != std::errc{} || end != narrow.data() + narrow.size())
    return std::nullopt;
  return value;
}

// What a sealed name after prefix records.
std::optional<Seal> SealOf(std::wstring_view name, std::wstring_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto dash = name.find(L'-');
  if (dash == std::wstring_view::npos || name.size() - dash - 1 != ChecksumDigits)
    return std::nullopt;
  const auto size = Number(name.substr(0, dash), 10);
  const auto checksum = Number(name.substr(dash + 1), 16);
  if (!size || !checksum) return std::nullopt;
  return Seal{*size, *checksum};
}

// A plain file of the user's, never through a link, whose bytes are what the seal says.
Handle OpenProvenTemporary(const std::wstring& path, const Seal& seal) {
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  constexpr DWORD NotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (!file.IsOpen() ||
      !::GetFileInformationByHandleEx(file.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & NotPlain) != 0 || !IsOwnedByUser(file.Get()))
    return {};
  const FileVersion version = VersionWithChecksum(file.Get());
  if (!version.exists || version.size != seal.size || version.checksum != seal.checksum) return {};
  return file;
}

}  // namespace

std::wstring SealedTemporaryName(const std::wstring& base, std::uint64_t user, std::uint64_t size,
                                 std::uint64_t checksum) {
  return L"." + base +
         WideName(TemporarySuffix(user) + "." + std::to_string(size) + "-" + Hexadecimal(checksum));
}

bool RenameOpenFile(HANDLE file, const std::wstring& path) {
  std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  path.copy(rename->FileName, path.size());
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

namespace {

struct Candidate {
  std::uint64_t modified = 0;  // in the system's ticks
  std::wstring name;
};

bool NameIsFree(const TrustedPlace& place) {
  return ::GetFileAttributesW(place.Path().c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The user's sealed temporaries of the file, the newest first: each is a whole version,
// the last one written the user's last.
std::vector<Candidate> Candidates(const TrustedPlace& place, const std::wstring& prefix) {
  std::vector<Candidate> candidates;
  WIN32_FIND_DATAW found{};
  const FindHandle search(::FindFirstFileExW((place.folder + prefix + L"*").c_str(),
                                             FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, 0));
  if (!search.IsOpen()) return candidates;
  do {
    if (!SealOf(found.cFileName, prefix)) continue;
    const FILETIME& time = found.ftLastWriteTime;
    candidates.push_back(
        {(std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime, found.cFileName});
  } while (::FindNextFileW(search.Get(), &found));
  std::ranges::sort(candidates,
                    [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
  return candidates;
}

// Whether a temporary of that time may still be another copy's save in the middle of
// its replace: one written less than the patience ago.
bool IsRecent(std::uint64_t modified, std::chrono::milliseconds patience) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  constexpr std::uint64_t TicksPerMillisecond = 10'000;
  return modified + static_cast<std::uint64_t>(patience.count()) * TicksPerMillisecond > ticks;
}

}  // namespace

bool PutBackSealedTemporary(const TrustedPlace& place, std::chrono::milliseconds patience) {
  if (!NameIsFree(place)) return false;
  const std::wstring prefix = L"." + place.base + WideName(TemporarySuffix(UserNumber()) + ".");
  // Another copy's save takes a moment between the old file leaving the name and the
  // new one taking it: a temporary sealed just now is its, until the wait is over.
  WaitForLock(patience, [&] {
    if (!NameIsFree(place)) return LockState::Held;
    const std::vector<Candidate> candidates = Candidates(place, prefix);
    const bool recent = !candidates.empty() && IsRecent(candidates.front().modified, patience);
    return recent ? LockState::Busy : LockState::Held;
  });
  if (!NameIsFree(place)) return true;  // that copy's save has put it in place
  return std::ranges::any_of(Candidates(place, prefix), [&](const Candidate& candidate) {
    const Handle file =
        OpenProvenTemporary(place.folder + candidate.name, *SealOf(candidate.name, prefix));
    return file.IsOpen() && RenameOpenFile(file.Get(), place.Path());
  });
}

}  // namespace grocer
