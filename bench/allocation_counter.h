// Heap allocations made by the benchmark binary, so a benchmark can report
// how many allocations its work costs next to how long it takes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace zelk::bench {

// Allocations through operator new since the program started.
size_t allocation_count();

// Reports the allocations made between its construction and `report` as the
// counter `name`, divided by `per` (items, rows, ...).
class AllocationMeter {
 public:
  AllocationMeter() : start_(allocation_count()) {}
  void report(benchmark::State& state, const char* name, double per) const {
    state.counters[name] = static_cast<double>(allocation_count() - start_) / per;
  }

 private:
  size_t start_;
};

}  // namespace zelk::bench
