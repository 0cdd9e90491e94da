// What the file layer costs, each against a floor measured in the same run:
//   1. a save of the 57-item database beside 0, 5,000, 20,000 and 33,600 lists, renamed
//      into place and rewritten in place, each with the backup it keeps and without one,
//      against write, fsync, rename and folder fsync;
//   2. the date box's first screen with 20,000 lists, against a plain scan of the folder
//      that trusts the entries' types;
//   3. reading a 100 MB GROCERS.DTA and a 100 MB list file: time and peak memory, against
//      the same for the sample database.
// Runs in scratch folders under the system's temporary folder (a real disk, not tmpfs,
// for the fsyncs to mean something): file_costs [--runs N]
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atomic_writer.h"
#include "bench_support.h"
#include "colors.h"
#include "data_file.h"
#include "directory.h"
#include "file_picker.h"
#include "list_file.h"
#include "sample_database.h"
#include "tables.h"
#include "text_reader.h"

namespace grocer::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The median time in microseconds of runs of what.
double MedianMicroseconds(int runs, const std::function<void()>& what) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    what();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return Median(times);
}

void WriteBytes(const std::string& name, const std::string& bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::perror(name.c_str());
  ::close(fd);
}

// The floor: what any durable replacement of the file costs.
void WriteSyncRename(const std::string& bytes) {
  const int fd = ::open(".GROCERS.DTA.floor", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::fsync(fd);
  ::close(fd);
  ::rename(".GROCERS.DTA.floor", "GROCERS.DTA");
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
  ::fsync(folder);
  ::close(folder);
}

// The floor of a replacement that keeps the old bytes as a copy beside the file, as a
// rewrite in place must: the copy written, synced and renamed, then the floor.
void CopySyncRenameThenFloor(const std::string& old, const std::string& bytes) {
  const int fd = ::open(".GROCERS.BAK.floor", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::write(fd, old.data(), old.size()) != static_cast<ssize_t>(old.size())) std::abort();
  ::fsync(fd);
  ::close(fd);
  ::rename(".GROCERS.BAK.floor", "GROCERS.BAK");
  WriteSyncRename(bytes);
}

// A save as the program makes it: with the version it loaded, and the version it left.
void SaveExpecting(FileVersion& version, const std::string& bytes) {
  AtomicFileWriter file("GROCERS.DTA", version);
  file.Write(bytes);
  if (file.Commit() != SaveOutcome::Saved) std::abort();
  version = file.SavedVersion();
}

void AddLists(int count) {
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%02d-%02d-%02d.DAT", i / 3100 % 100, i / 100 % 31, i % 100);
    WriteBytes(name, "");
  }
}

// The saves of one way to put the file in place, with the backup each save keeps and
// without it (a folder by the backup's name: the save goes on without one).
struct SaveTimes {
  double withBackup;
  double withoutBackup;
};

SaveTimes SaveTimesOf(int runs, const std::string& bytes) {
  FileVersion version = CurrentFileVersion("GROCERS.DTA");
  const double withBackup = MedianMicroseconds(runs, [&] { SaveExpecting(version, bytes); });
  fs::remove("GROCERS.BAK");
  fs::create_directory("GROCERS.BAK");
  const double withoutBackup = MedianMicroseconds(runs, [&] { SaveExpecting(version, bytes); });
  fs::remove("GROCERS.BAK");
  return {withBackup, withoutBackup};
}

void SaveCosts(int runs) {
  std::printf("1. A save of the 57-item database (%d runs each, medians)\n\n", runs);
  std::printf(
      "| Lists beside it | Floor | Renamed, with its backup | Ratio | Without a backup |"
      " In place, with its backup | Ratio | Without a backup | Floor keeping a copy |"
      " In place against it |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  const std::string bytes = SampleDatabase();
  for (const int lists : {0, 5000, 20000, 33600}) {
    ScratchDirectory scratch;
    AddLists(lists);
    WriteBytes("GROCERS.DTA", bytes);
    const double floor = MedianMicroseconds(runs, [&] { WriteSyncRename(bytes); });
    const double copyFloor =
        MedianMicroseconds(runs, [&] { CopySyncRenameThenFloor(bytes, bytes); });
    fs::remove("GROCERS.BAK");
    const SaveTimes renamed = SaveTimesOf(runs, bytes);
    ::link("GROCERS.DTA", "BACKUP.DTA");
    const SaveTimes inPlace = SaveTimesOf(runs, bytes);
    std::printf(
        "| %d | %.0f µs | %.0f µs | %.2fx | %.0f µs (%.2fx) | %.0f µs | %.2fx | %.0f µs "
        "(%.2fx) | %.0f µs | %.2fx |\n",
        lists, floor, renamed.withBackup, renamed.withBackup / floor, renamed.withoutBackup,
        renamed.withoutBackup / floor, inPlace.withBackup, inPlace.withBackup / floor,
        inPlace.withoutBackup, inPlace.withoutBackup / floor, copyFloor,
        inPlace.withBackup / copyFloor);
  }
}

// The scan a directory search cannot do with less: names and entry types only; or, as
// the date box did before, with a stat of every entry.
std::vector<std::string> PlainScan(bool statEach = false) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
  while (const dirent* entry = ::readdir(dir.get())) {
    struct stat info {};
    const bool regular = statEach ? ::stat(entry->d_name, &info) == 0 && S_ISREG(info.st_mode)
                                  : entry->d_type == DT_REG;
    if (regular && entry->d_name[0] != '.' && MatchesFilePattern("*.DAT", entry->d_name))
      names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  if (names.size() > MaxFoundFiles) names.resize(MaxFoundFiles);
  return names;
}

void DateBoxCost(int runs) {
  ScratchDirectory scratch;
  AddLists(20000);
  HeadlessPlatform platform;
  platform.SetScreenRecording(false);
  InstallPlatform(platform);
  if (FindFiles("*.DAT") != PlainScan()) std::puts("the two scans differ!");
  // In turns, so that the page cache treats them alike.
  std::vector<double> plain;
  std::vector<double> box;
  std::vector<double> statEach;
  for (int i = 0; i < runs; ++i) {
    plain.push_back(MedianMicroseconds(1, [] { PlainScan(); }));
    box.push_back(MedianMicroseconds(1, [&] {
      platform.AddKeys(KeyScript("<Esc>"));
      PickFile("*.DAT", PickerColors{.BoxAttr = LightCyan, .ListAttr = White},
               Position{.col = 35, .row = 14}, 23, Shadow::Drawn);
    }));
    statEach.push_back(MedianMicroseconds(1, [] { PlainScan(true); }));
  }
  UninstallPlatform();
  std::printf("\n2. The date box's first screen with 20,000 lists (%d runs, medians)\n\n", runs);
  std::printf("| Plain scan | Date box, first screen | Ratio | A scan with a stat of each |\n");
  std::printf("|---|---|---|---|\n");
  std::printf("| %.0f µs | %.0f µs | %.2fx | %.0f µs (%.2fx) |\n", Median(plain), Median(box),
              Median(box) / Median(plain), Median(statEach), Median(statEach) / Median(plain));
}

struct ChildCost {
  double milliseconds;
  long peakKiB;
};

// Runs what in a child process: its time, and its peak resident memory.
ChildCost InChild(const std::function<void()>& what) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto start = Clock::now();
    what();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (::write(fds[1], &ms, sizeof ms) != sizeof ms) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  double ms = 0;
  if (::read(fds[0], &ms, sizeof ms) != sizeof ms) std::abort();
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {ms, usage.ru_maxrss};
}

std::string ListLineBytes() {
  return "Dairy               Milk, 1 gal          2.4900000000E+00 2.0000000000E+00 "
         "4.9800000000E+00\r\n";
}

// 100 MB of the lines, written a piece at a time: the children measured below must not
// inherit the bytes.
void WriteLarge(const std::string& name, const std::string& lines) {
  std::string piece;
  while (piece.size() < (std::size_t{1} << 20))
    piece += lines;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t written = 0; written < (std::size_t{100} << 20); written += piece.size())
    if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) std::abort();
  ::close(fd);
}

void LargeFileCosts() {
  ScratchDirectory scratch;
  const std::string database = SampleDatabase();
  WriteLarge("BIG.DTA", database);
  WriteLarge("BIG.DAT", ListLineBytes());
  WriteBytes("SMALL.DAT", ListLineBytes());
  const auto loadDatabase = [](const char* from) {
    return [from] {
      fs::rename(from, "GROCERS.DTA");
      LoadDataFile();
      fs::rename("GROCERS.DTA", from);
    };
  };
  const auto loadList = [](const char* name) { return [name] { LoadListFile(name); }; };
  WriteBytes("SMALL.DTA", database);
  const ChildCost nothing = InChild([] {});
  const struct {
    const char* what;
    ChildCost cost;
  } rows[] = {
      {"GROCERS.DTA, 57 items (3,363 bytes)", InChild(loadDatabase("SMALL.DTA"))},
      {"GROCERS.DTA, 100 MB", InChild(loadDatabase("BIG.DTA"))},
      {"a list, 1 line", InChild(loadList("SMALL.DAT"))},
      {"a list, 100 MB", InChild(loadList("BIG.DAT"))},
  };
  std::printf("\n3. Reading large files (one run each, in a process of its own)\n\n");
  std::printf("| File | Time | Peak memory above an idle process (%ld KiB) |\n|---|---|---|\n",
              nothing.peakKiB);
  for (const auto& row : rows)
    std::printf("| %s | %.2f ms | %ld KiB |\n", row.what, row.cost.milliseconds,
                row.cost.peakKiB - nothing.peakKiB);
}

}  // namespace
}  // namespace grocer::bench

int main(int argc, char** argv) {
  int runs = 200;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::atoi(argv[2]);
  grocer::bench::SaveCosts(runs);
  grocer::bench::DateBoxCost(runs);
  grocer::bench::LargeFileCosts();
  return 0;
}
