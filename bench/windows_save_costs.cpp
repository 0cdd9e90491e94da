// What a save costs on Windows, against its floor measured in the same run: a save of the
// 57-item database beside 0 and 5,000 lists, as the program makes it (with the version it
// loaded) with the backup it keeps, and without one (a folder by the backup's name),
// against CreateFileW, WriteFile, FlushFileBuffers and ReplaceFileW of the same bytes.
// Run under Wine in a folder of its own: windows_save_costs [--runs N]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "atomic_writer.h"
#include "sample_database.h"
#include "scratch_directory.h"
#include "text_reader.h"

namespace grocer::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Microseconds(const std::function<void()>& what) {
  const auto start = Clock::now();
  what();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void WriteBytes(const wchar_t* name, const std::string& bytes, bool flush) {
  HANDLE file =
      ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD wrote = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) {
    std::fprintf(stderr, "writing: error %lu\n", ::GetLastError());
    std::abort();
  }
  if (flush) ::FlushFileBuffers(file);
  ::CloseHandle(file);
}

std::wstring FullPath(const wchar_t* name) {
  std::wstring full(MAX_PATH, L'\0');
  full.resize(::GetFullPathNameW(name, MAX_PATH, full.data(), nullptr));
  return full;
}

// The floor: what any durable replacement of the file costs (by full paths, as Wine's
// ReplaceFileW puts the old file aside in the folder its path names).
void WriteFlushReplace(const std::string& bytes) {
  const std::wstring target = FullPath(L"GROCERS.DTA");
  const std::wstring floor = FullPath(L".GROCERS.DTA.floor");
  WriteBytes(floor.c_str(), bytes, true);
  if (!::ReplaceFileW(target.c_str(), floor.c_str(), nullptr, 0, nullptr, nullptr)) {
    std::fprintf(stderr, "ReplaceFileW: error %lu\n", ::GetLastError());
    std::abort();
  }
}

// A save as the program makes it: with the version it loaded, and the version it left.
void SaveExpecting(FileVersion& version, const std::string& bytes) {
  AtomicFileWriter file("GROCERS.DTA", version);
  file.Write(bytes);
  if (file.Commit() != SaveOutcome::Saved) {
    std::fputs("the save was not made\n", stderr);
    std::abort();
  }
  version = file.SavedVersion();
}

void AddLists(int count) {
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%02d-%02d-%02d.DAT", i / 3100 % 100, i / 100 % 31, i % 100);
    const std::wstring wide(name, name + std::strlen(name));
    WriteBytes(wide.c_str(), "", false);
  }
}

void SaveCosts(int runs) {
  std::printf("A save of the 57-item database under Wine (%d runs each, in turns, medians)\n\n",
              runs);
  std::printf("| Lists beside it | Floor | Save, with its backup | Ratio | Without a backup |\n");
  std::printf("|---|---|---|---|---|\n");
  const std::string bytes = SampleDatabase();
  for (const int lists : {0, 5000}) {
    testing::ScratchDirectory scratch;
    AddLists(lists);
    WriteBytes(L"GROCERS.DTA", bytes, true);
    FileVersion version = CurrentFileVersion("GROCERS.DTA");
    std::vector<double> floor;
    std::vector<double> save;
    std::vector<double> withoutBackup;
    for (int i = 0; i < runs; ++i) {
      floor.push_back(Microseconds([&] { WriteFlushReplace(bytes); }));
      version = CurrentFileVersion("GROCERS.DTA");
      save.push_back(Microseconds([&] { SaveExpecting(version, bytes); }));
      ::DeleteFileW(L"GROCERS.BAK");
      ::CreateDirectoryW(L"GROCERS.BAK", nullptr);
      withoutBackup.push_back(Microseconds([&] { SaveExpecting(version, bytes); }));
      ::RemoveDirectoryW(L"GROCERS.BAK");
    }
    std::printf("| %d | %.0f µs | %.0f µs | %.2fx | %.0f µs (%.2fx) |\n", lists, Median(floor),
                Median(save), Median(save) / Median(floor), Median(withoutBackup),
                Median(withoutBackup) / Median(floor));
  }
}

}  // namespace
}  // namespace grocer::bench

int main(int argc, char** argv) {
  int runs = 200;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::atoi(argv[2]);
  grocer::bench::SaveCosts(runs);
  return 0;
}
