// The parameter labels that completion shows for a built-in: one text per
// parameter position ("x: number", "digits: int = 0"). Static text, not
// derived from the function registry.
#pragma once

#include <span>
#include <string_view>

namespace zelk::signatures {

// The labels of the built-in with this bare name; empty for an unknown name,
// a namespaced one, or a built-in without parameters. Exact and
// case-sensitive.
std::span<const std::string_view> params(std::string_view name);

// How many names the label table holds.
size_t label_table_size();

}  // namespace zelk::signatures
