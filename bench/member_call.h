// Standard-module members called straight through their bodies, as the
// benchmarks of module members time them.
#pragma once

#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/stdlib/module_member.h"
#include "engine/values/value.h"

namespace zelk::bench {

inline const eval::EagerFn& member_body(const stdlib::Members& members, std::string_view name) {
  for (const auto& member : members)
    if (member.name == name) return member.spec.implementation.eager_body();
  std::abort();
}

// The member on a list of its own, which its body may take from.
inline values::Value call_member(const stdlib::Members& members, std::string_view name,
                                 std::vector<values::Value> args) {
  return member_body(members, name)(args);
}

}  // namespace zelk::bench
