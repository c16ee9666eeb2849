// The values sum, avg, min and max work on: the elements of a single array
// or column argument (one level), otherwise the arguments themselves, with
// blank values left out. Calls and the table verbs' groups alike reach these
// bodies with their blanks, and a blank is no value to add, average or
// compare.
#pragma once

#include <span>
#include <vector>

#include "engine/values/collection.h"

namespace zelk::eval {

// The elements of a single array or column argument, otherwise the
// arguments, blanks included; a view into `args`.
inline std::span<const values::Value> spread_values(std::span<const values::Value> args) {
  if (args.size() == 1 && args[0].is(values::Kind::Array)) return args[0].as_array().values;
  if (args.size() == 1 && args[0].is(values::Kind::Column)) return args[0].as_column().values;
  return args;
}

// The spread values without blanks, for bodies that need them in one list.
class NonBlankValues {
 public:
  // `args` must outlive this view. Nothing is copied unless a blank has to
  // be left out.
  explicit NonBlankValues(std::span<const values::Value> args) {
    const std::span<const values::Value> all = spread_values(args);
    list_ = all;
    for (const values::Value& v : all) {
      if (!v.is_blank()) continue;
      kept_.reserve(all.size());
      for (const values::Value& w : all)
        if (!w.is_blank()) kept_.push_back(w);
      list_ = kept_;
      break;
    }
  }
  NonBlankValues(const NonBlankValues&) = delete;
  NonBlankValues& operator=(const NonBlankValues&) = delete;

  bool empty() const { return list_.empty(); }
  std::span<const values::Value> list() const { return list_; }

 private:
  std::vector<values::Value> kept_;
  std::span<const values::Value> list_;
};

}  // namespace zelk::eval
