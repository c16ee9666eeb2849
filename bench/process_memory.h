// This process's memory as /proc/self/status reports it, for the benchmarks
// that state what a table or a save holds.
#pragma once

#include <fstream>
#include <string>

namespace zelk::bench {

// A "Vm..." field (VmRSS, VmHWM, ...) in MB; 0 where the system has none.
inline double status_mb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size())) / 1024;
  return 0;
}

// Lets VmHWM start again from the current resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace zelk::bench
