// Inferred loads kept from a check for the run that follows, in one
// process-wide FileKeyedList. A load's identity is the reader cache's key
// and the columns its partial schema declares, so an edited file (another
// size, modification or change time, or another inode) or another schema
// never meets a kept load.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "files/inference/limits.h"
#include "files/functions/column_reading.h"
#include "files/functions/limits.h"
#include "files/functions/loading.h"
#include "files/readers/cache.h"

namespace zelk::file_bridge {

namespace {

using csv_inference::DeclaredColumn;

struct Kept {
  tabular::CacheKey key;
  std::vector<DeclaredColumn> declared;
  std::string schema;
  std::vector<std::string> warnings;  // kept to warn again
  std::unique_ptr<InferringLoad> load;                // until a run takes it

  bool is(const tabular::CacheKey& file, std::span<const DeclaredColumn> columns) const {
    return key == file && std::equal(declared.begin(), declared.end(), columns.begin(), columns.end());
  }
  // An entry of the same file takes the place of one for an older version
  // of it or for the same schema, and a load kept for a run takes that of
  // another schema's: at most one file's columns wait for a run. Schemas
  // alone of other schemas stay, so a script that loads the file twice
  // checks it again for free.
  bool replaces(const Kept& older) const {
    if (!key.same_file(older.key)) return false;
    return key != older.key || declared == older.declared || (load && older.load);
  }
};

tabular::FileKeyedList<Kept>& store() {
  static tabular::FileKeyedList<Kept> instance;
  return instance;
}

Kept kept_schema(tabular::CacheKey key, std::span<const DeclaredColumn> declared, const InferringLoad& load) {
  return Kept{std::move(key), {declared.begin(), declared.end()}, load.schema(), load.warnings(), nullptr};
}

}  // namespace

std::string checked_inferred_schema(const std::string& path, const std::optional<std::string>& sheet,
                                    std::span<const DeclaredColumn> declared) {
  // The key is taken before the file is read: a file that changes while it
  // is read then never matches what was read.
  std::optional<tabular::CacheKey> key = tabular::cache_key(path, sheet);
  if (key) {
    std::optional<Kept> known = store().scan([&](const std::vector<Kept>& entries) -> std::optional<Kept> {
      for (const Kept& entry : entries)
        if (entry.is(*key, declared)) return Kept{entry.key, {}, entry.schema, entry.warnings, nullptr};
      return std::nullopt;
    });
    if (known) {
      for (const std::string& warning : known->warnings) values::warn(warning);
      return std::move(known->schema);
    }
  }
  // A check before any run learns a large file's columns from its first
  // part and keeps nothing: only a run reads the file whole.
  if (eval::CheckAhead::active() && key && key->size > csv_inference::kInferenceBytes && !sheet &&
      !tabular::is_spreadsheet(path))
    return first_part_schema(path, sheet, declared);
  auto load = std::make_unique<InferringLoad>(path, sheet, declared);
  std::string schema = load->schema();
  if (key) {
    Kept kept = kept_schema(std::move(*key), declared, *load);
    kept.load = std::move(load);
    store().insert(std::move(kept), kKeptLoads);
  }
  return schema;
}

std::unique_ptr<InferringLoad> inferring_load_to_run(const std::string& path, const std::optional<std::string>& sheet,
                                                     std::span<const DeclaredColumn> declared) {
  std::optional<tabular::CacheKey> key = tabular::cache_key(path, sheet);
  if (key) {
    std::unique_ptr<InferringLoad> taken = store().scan([&](std::vector<Kept>& entries) {
      std::unique_ptr<InferringLoad> load;
      for (Kept& entry : entries)
        if (entry.is(*key, declared) && entry.load) load = std::move(entry.load);
      return load;
    });
    if (taken) {
      taken->warn();
      return taken;
    }
  }
  auto load = std::make_unique<InferringLoad>(path, sheet, declared);
  if (key) {
    // Its schema stays known for the checks that come after.
    store().insert(kept_schema(std::move(*key), declared, *load), kKeptLoads);
  }
  return load;
}

void forget_kept_loads() { store().clear(); }

}  // namespace zelk::file_bridge
