// ModuleMember: one member of a standard module as its builder makes it, a
// bare member name and the function entry the importing script calls.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime/function_spec.h"

namespace zelk::stdlib {

struct ModuleMember {
  std::string name;         // bare: "repeat", never "blob::repeat"
  eval::FunctionSpec spec;  // the entry as built; the import shares it unchanged
};

// A module's members in declaration order.
using Members = std::vector<ModuleMember>;

// Makes a module's full member list afresh on every call.
using MemberBuilder = Members (*)();

}  // namespace zelk::stdlib
