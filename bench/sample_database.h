// The bytes of a 57-item database, the size of the sample one: what the file benchmarks
// of both systems save.
#pragma once

#include <cstdio>
#include <string>

namespace grocer::bench {

inline std::string SampleDatabase() {
  std::string bytes;
  char line[64];
  for (int i = 0; i < 57; ++i) {
    std::snprintf(line, sizeof line, "%-20s%-20s%17s\r\n", "Group",
                  ("Item " + std::to_string(i)).c_str(), " 2.9900000000E+00");
    bytes += line;
  }
  return bytes;
}

}  // namespace grocer::bench
