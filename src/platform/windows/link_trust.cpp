/*
 * Walks the links at the end of a name one step at a time, checking who owns each before going
 * through it, and opens or creates the file the walk arrives at. FollowTrustedLinks records in a
 * TrustedPlace which file it found; OpenFoundFile compares what it opens with that record, so the
 * walk has to come first. ReparseTarget parses raw link data without any system call. The
 * ownership tests compare copied security identifiers with the user's own, which are read from the
 * process token on first use and kept.
 */
#include "link_trust.h"

#include <aclapi.h>
#include <winioctl.h>

#include <memory>
#include <vector>

#include "errors.h"

namespace grocer {

namespace {

// As the system's own limit for the links of one path.
constexpr int MaxLinksFollowed = 63;
// The fields of a symbolic link's or a junction's reparse data, in bytes from its start.
constexpr std::size_t DataLengthAt = 4;
constexpr std::size_t HeaderSize = 8;
constexpr std::size_t SubstituteOffsetAt = 8;
constexpr std::size_t SubstituteLengthAt = 10;
constexpr std::size_t FlagsAt = 16;
// A symbolic link has four bytes of flags at 16, which a junction lacks, so its path text starts
// four bytes later.
constexpr std::size_t LinkPathsAt = 20;
constexpr std::size_t JunctionPathsAt = 16;
// A full path in the system's own form, and the same as programs name it.
constexpr std::wstring_view SystemPrefix = L"\\??\\";
constexpr std::wstring_view ProgramPrefix = L"\\\\?\\";

// Reads a little-endian number of at most four bytes, highest byte first: 2C 01 gives 0x01, then
// 0x012C, which is 300. The caller must have checked that at + size lies within data.
std::uint32_t NumberAt(std::span<const std::byte> data, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;)
    value = (value << 8) | std::to_integer<std::uint32_t>(data[at + i]);
  return value;
}

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The user as the process's token names it, read once.
struct UserIdentity {
  std::vector<std::byte> user;   // the user's security identifier
  std::vector<std::byte> owner;  // the owner of what the user creates
  std::uint64_t number = 0;
};

// The copy outlives the system buffer that sid points into. An empty result stands for no valid
// identifier, and callers must test for it.
std::vector<std::byte> CopyOfSid(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  const auto* const bytes = static_cast<const std::byte*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

std::vector<std::byte> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  // The first call is expected to fail and only gives the size needed; the second fills the
  // buffer.
  DWORD size = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<std::byte> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
  return buffer;
}

UserIdentity ReadUserIdentity() {
  UserIdentity identity;
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) return identity;
  const Handle token(opened);
  auto user = TokenInformation(token.Get(), TokenUser);
  auto owner = TokenInformation(token.Get(), TokenOwner);
  if (!user.empty()) {
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    identity.user = CopyOfSid(sid);
    // The last part is at count - 1, so S-1-5-21-7-8-9-1001 gives 1001; the test for zero keeps
    // that index from wrapping around.
    if (!identity.user.empty() && *::GetSidSubAuthorityCount(sid) > 0)
      identity.number = *::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1U);
  }
  if (!owner.empty())
    identity.owner = CopyOfSid(reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner);
  return identity;
}

const UserIdentity& TheUser() {
  // A failed read is kept as well: the identifiers then stay empty and the number 0 until the
  // process ends.
  static const UserIdentity identity = ReadUserIdentity();
  return identity;
}

// The owner of an object, or nothing when it cannot be asked.
std::optional<std::vector<std::byte>> OwnerOf(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  // owner points into descriptor, so the descriptor must stay allocated until the identifier has
  // been copied.
  const std::unique_ptr<void, LocalFreer> kept(descriptor);
  return CopyOfSid(owner);
}

// The entry itself, a link never followed; a folder too.
Handle OpenEntry(const std::wstring& path, DWORD access) {
  return Handle(::CreateFileW(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsLink(const FILE_ATTRIBUTE_TAG_INFO& tag) {
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

std::optional<LinkTarget> ReadLinkTarget(HANDLE link) {
  std::vector<std::byte> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &got, nullptr))
    return std::nullopt;
  // Only the bytes received are passed on, so the parser's bounds checks measure real data and not
  // the unused rest of the buffer.
  return ReparseTarget(std::span<const std::byte>(data).first(got));
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    // Too small, the length asked for counts the terminating NUL.
    const bool fits = length < full.size();
    full.resize(length);
    if (fits) return full;
  }
  return path;
}

void SetPath(TrustedPlace& place, const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  const std::size_t baseStart = separator == std::wstring::npos ? 0 : separator + 1;
  place.folder = path.substr(0, baseStart);
  place.base = path.substr(baseStart);
}

}  // namespace

TrustedPlace FollowTrustedLinks(const std::string& name) {
  TrustedPlace place;
  SetPath(place, FullPath(WideName(name)));
  for (int links = 0;;) {
    Handle entry = OpenEntry(place.Path(), READ_CONTROL | FILE_READ_ATTRIBUTES);
    // A plain file can still be described with this lesser access; a link opened this way fails
    // the owner test below and is refused.
    if (!entry.IsOpen() && ::GetLastError() == ERROR_ACCESS_DENIED)
      entry = OpenEntry(place.Path(), FILE_READ_ATTRIBUTES);  // its owner cannot be asked
    if (!entry.IsOpen()) {
      const DWORD error = ::GetLastError();
      // A missing last name is no failure: error stays 0 and entry empty, which tells the caller
      // that nothing is there.
      if (error != ERROR_FILE_NOT_FOUND) place.error = error;
      return place;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandleEx(entry.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        !DescribeFile(entry.Get(), info)) {
      place.error = ::GetLastError();
      return place;
    }
    if (!IsLink(tag)) {
      place.entry = info;
      return place;
    }
    // The owner and the target are read through one handle, so both belong to the same link even
    // if the name is replaced meanwhile.
    if (!IsOwnedByTrusted(entry.Get()))
      RaiseRuntimeError(AccessDenied, name + " (another user's link)");
    // The 63rd link is still followed and the 64th raises the error, which also ends links that
    // lead round in a circle.
    if (++links > MaxLinksFollowed)
      RaiseWin32Error(ERROR_CANT_RESOLVE_FILENAME, IoOperation::Open, name);
    const auto target = ReadLinkTarget(entry.Get());
    // A link of a kind only its own system follows (one of Linux's, say).
    if (!target) RaiseRuntimeError(AccessDenied, name + " (not a regular file)");
    place.linked = true;
    SetPath(place, FullPath(target->relative ? place.folder + target->path : target->path));
  }
}

Handle OpenFoundFile(const TrustedPlace& place, DWORD access, DWORD flags, DWORD& error) {
  Handle file(::CreateFileW(place.Path().c_str(), access, ShareAll, nullptr, OPEN_EXISTING, flags,
                            nullptr));
  error = file.IsOpen() ? 0 : ::GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  // This open does follow links, so a link put under the name since the walk is noticed here by
  // the different file it leads to.
  if (file.IsOpen() &&
      (!place.entry || !DescribeFile(file.Get(), info) || !SameFile(info, *place.entry))) {
    error = ERROR_FILE_NOT_FOUND;
    file.Close();
  }
  return file;
}

Handle CreateNewFile(const std::wstring& path, DWORD access, DWORD share, DWORD attributes,
                     DWORD& error) {
  // The entry itself is what CREATE_NEW finds there: a link, even one to no file, is there.
  Handle file(::CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW,
                            attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  error = file.IsOpen() ? 0 : ::GetLastError();
  return file;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  // A file index is unique only within its volume, so the serial number must match too.
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::optional<LinkTarget> ReparseTarget(std::span<const std::byte> data) {
  if (data.size() < HeaderSize) return std::nullopt;
  const std::uint32_t tag = NumberAt(data, 0, 4);
  const bool link = tag == static_cast<std::uint32_t>(IO_REPARSE_TAG_SYMLINK);
  if (!link && tag != static_cast<std::uint32_t>(IO_REPARSE_TAG_MOUNT_POINT)) return std::nullopt;
  const std::size_t end = HeaderSize + NumberAt(data, DataLengthAt, 2);
  const std::size_t paths = link ? LinkPathsAt : JunctionPathsAt;
  // With paths inside the data, the fixed fields read below, which all lie before it, are inside
  // too.
  if (end > data.size() || paths > end) return std::nullopt;
  const std::size_t offset = paths + NumberAt(data, SubstituteOffsetAt, 2);
  const std::size_t length = NumberAt(data, SubstituteLengthAt, 2);
  // Lengths are in bytes, two to a character. With end 40 and offset 20, a length of 20 passes and
  // 22 is refused.
  if (length == 0 || length % 2 != 0 || offset + length > end) return std::nullopt;
  LinkTarget target;
  for (std::size_t at = offset; at < offset + length; at += 2)
    target.path.push_back(static_cast<wchar_t>(NumberAt(data, at, 2)));
  // In a junction the bytes at FlagsAt are already path text, so they are read as flags only for a
  // symbolic link.
  target.relative = link && (NumberAt(data, FlagsAt, 4) & SYMLINK_FLAG_RELATIVE) != 0;
  if (!target.relative && target.path.starts_with(SystemPrefix))
    target.path.replace(0, SystemPrefix.size(), ProgramPrefix);
  return target;
}

bool IsOwnedByUser(HANDLE object) {
  const auto owner = OwnerOf(object);
  // Without the test for empty, an unreadable owner would equal a user identity that could not be
  // read either.
  return owner && !owner->empty() && (*owner == TheUser().user || *owner == TheUser().owner);
}

bool IsOwnedByTrusted(HANDLE object) {
  if (IsOwnedByUser(object)) return true;
  auto owner = OwnerOf(object);
  if (!owner || owner->empty()) return false;
  PSID sid = owner->data();
  return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

bool HaveSameOwner(HANDLE a, HANDLE b) {
  const auto owner = OwnerOf(a);
  // Two owners that cannot be asked would compare equal, so the first must be known before they
  // are compared.
  return owner && !owner->empty() && owner == OwnerOf(b);
}

std::uint64_t UserNumber() {
  return TheUser().number;
}

}  // namespace grocer
