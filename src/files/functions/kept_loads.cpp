// Inferred loads kept from a check for the run that follows. The store is
// process-wide behind one lock, held only to look up or insert, never while
// a file is read; a load's identity is the reader cache's key, so an edited
// file (another size or modification time) never meets a kept load.
#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "files/functions/column_reading.h"
#include "files/functions/limits.h"
#include "files/functions/loading.h"
#include "files/readers/cache.h"

namespace zelk::file_bridge {

namespace {

struct Kept {
  tabular::CacheKey key;
  std::string schema;
  std::vector<csv_inference::ColumnReport> reports;  // those that warn, kept to warn again
  std::unique_ptr<InferringLoad> load;                // until a run takes it
};

struct Store {
  std::mutex lock;
  std::vector<Kept> entries;  // oldest first
};

Store& store() {
  static Store instance;
  return instance;
}

// Adds `kept`, dropping what the store held for the same file and, when
// full, the oldest entry. What is dropped is freed by the caller, after the
// lock is released.
void keep(Kept kept, std::vector<Kept>& dropped) {
  auto& s = store();
  std::lock_guard guard(s.lock);
  auto stale = std::stable_partition(s.entries.begin(), s.entries.end(),
                                     [&](const Kept& entry) { return !entry.key.same_file(kept.key); });
  std::move(stale, s.entries.end(), std::back_inserter(dropped));
  s.entries.erase(stale, s.entries.end());
  if (s.entries.size() >= kKeptLoads) {
    dropped.push_back(std::move(s.entries.front()));
    s.entries.erase(s.entries.begin());
  }
  s.entries.push_back(std::move(kept));
}

Kept kept_schema(tabular::CacheKey key, const InferringLoad& load) {
  Kept kept{std::move(key), load.schema(), {}, nullptr};
  for (const auto& report : load.reports())
    if (report.numeric_break) kept.reports.push_back(report);
  return kept;
}

}  // namespace

std::string checked_inferred_schema(const std::string& path, const std::optional<std::string>& sheet) {
  // The key is taken before the file is read: a file that changes while it
  // is read then never matches what was read.
  std::optional<tabular::CacheKey> key = tabular::cache_key(path, sheet);
  if (key) {
    std::optional<Kept> known;
    {
      auto& s = store();
      std::lock_guard guard(s.lock);
      for (const Kept& entry : s.entries)
        if (entry.key == *key) known.emplace(Kept{entry.key, entry.schema, entry.reports, nullptr});
    }
    if (known) {
      warn_numeric_breaks(path, known->reports);
      return std::move(known->schema);
    }
  }
  auto load = std::make_unique<InferringLoad>(path, sheet);
  std::string schema = load->schema();
  if (key) {
    Kept kept = kept_schema(std::move(*key), *load);
    kept.load = std::move(load);
    std::vector<Kept> dropped;
    keep(std::move(kept), dropped);
  }
  return schema;
}

std::unique_ptr<InferringLoad> inferring_load_to_run(const std::string& path,
                                                     const std::optional<std::string>& sheet) {
  std::optional<tabular::CacheKey> key = tabular::cache_key(path, sheet);
  if (key) {
    std::unique_ptr<InferringLoad> taken;
    {
      auto& s = store();
      std::lock_guard guard(s.lock);
      for (Kept& entry : s.entries)
        if (entry.key == *key && entry.load) taken = std::move(entry.load);
    }
    if (taken) {
      taken->warn();
      return taken;
    }
  }
  auto load = std::make_unique<InferringLoad>(path, sheet);
  if (key) {
    // Its schema stays known for the checks that come after.
    std::vector<Kept> dropped;
    keep(kept_schema(std::move(*key), *load), dropped);
  }
  return load;
}

void forget_kept_loads() {
  std::vector<Kept> dropped;
  auto& s = store();
  std::lock_guard guard(s.lock);
  dropped.swap(s.entries);
}

}  // namespace zelk::file_bridge
