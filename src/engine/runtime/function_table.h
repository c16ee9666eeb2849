// FunctionTable: the map from name to shared FunctionSpec that every session,
// run, check and constant fold works with.
//
// Every run and check starts from a copy of the session's table, and every
// constant fold from a copy of that, so copying must be cheap: a copy shares
// the map until one side changes it (copy on write). A table belongs to one
// thread at a time, like the session that owns it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/runtime/string_map.h"
#include "engine/values/collection.h"

namespace zelk::eval {

struct FunctionSpec;
using values::FunctionSpecRef;

class FunctionTable {
 public:
  using Map = StringMap<FunctionSpecRef>;
  using const_iterator = Map::const_iterator;

  FunctionTable() : map_(empty_map()), generation_(kEmptyGeneration) {}

  // The entry under the name, or null.
  const FunctionSpec* find(std::string_view name) const {
    auto it = map_->find(name);
    return it == map_->end() ? nullptr : it->second.get();
  }
  // The shared entry under the name, or null.
  FunctionSpecRef get(std::string_view name) const {
    auto it = map_->find(name);
    return it == map_->end() ? nullptr : it->second;
  }
  bool contains(std::string_view name) const { return map_->find(name) != map_->end(); }

  // Enters the function under the name; an entry already there is replaced.
  void insert(std::string name, FunctionSpecRef spec);
  void erase(std::string_view name);

  size_t size() const { return map_->size(); }
  bool empty() const { return map_->empty(); }
  const_iterator begin() const { return map_->begin(); }
  const_iterator end() const { return map_->end(); }

  // A number that names the table's contents: every change gives a number
  // no table had before, and copies share it until one of them changes. A
  // memo of what a name resolved to is valid while the generation is the
  // same (the entries it points to are then held by this table).
  uint64_t generation() const { return generation_; }

  // Whether both tables share one map (no copy was made yet).
  bool shares_with(const FunctionTable& other) const { return map_ == other.map_; }

 private:
  static const std::shared_ptr<Map>& empty_map();
  Map& edit();

  static constexpr uint64_t kEmptyGeneration = 1;

  std::shared_ptr<Map> map_;
  uint64_t generation_;
};

// Every built-in entry keyed by its bare name. Built once (thread-safe);
// session tables start as copies of it, which share its entries. Defined by
// the built-ins' registry (engine/functions/registry/), above this floor.
const FunctionTable& builtin_functions();

}  // namespace zelk::eval
