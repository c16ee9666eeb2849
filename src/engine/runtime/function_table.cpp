// Copy on write of function tables.
#include "engine/runtime/function_table.h"

#include <atomic>

namespace zelk::eval {

const std::shared_ptr<FunctionTable::Map>& FunctionTable::empty_map() {
  // Never changed: edit() copies a shared map before writing, and this one is
  // always shared with the static.
  static const std::shared_ptr<Map> empty = std::make_shared<Map>();
  return empty;
}

namespace {
std::atomic<uint64_t> g_next_generation{2};
}  // namespace

FunctionTable::Map& FunctionTable::edit() {
  if (map_.use_count() > 1) map_ = std::make_shared<Map>(*map_);
  generation_ = g_next_generation.fetch_add(1, std::memory_order_relaxed);
  return *map_;
}

void FunctionTable::insert(std::string name, FunctionSpecRef spec) {
  edit().insert_or_assign(std::move(name), std::move(spec));
}

void FunctionTable::erase(std::string_view name) {
  if (!contains(name)) return;
  Map& map = edit();
  if (auto it = map.find(name); it != map.end()) map.erase(it);
}

}  // namespace zelk::eval
