// What the checker of a match shares with its arms: struct patterns, the
// enum variants no arm covers, and the common type of the arms' results.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/evaluator/check.h"

namespace zelk::eval {

// The variant names literal `Enum::Variant` arms have matched, as written.
using CoveredVariants = std::unordered_set<std::string>;

// The variants of the enum or error set named `name` that are not in
// `covered`, in declaration order (possibly none); none when the name is no
// declared enum or error set.
std::optional<std::vector<std::string>> missing_enum_variants(std::string_view name, const CoveredVariants& covered,
                                                              const FunctionTable& functions);

// Folds one arm's result type into the arms' type so far: the first arm's
// type is taken as it is, later ones widen it to the common type. Two types
// without one fail with "A match's arms must all have the same type; got {}
// and {}." at the position (the arm's result).
void check_match_arm_type(std::optional<Type>& so_far, const Type& arm, uint64_t position);

// The variable types an arm `Name { field, other: pattern }` sees in its
// result: the subject must be a struct named Name (or module::Name), each
// plain field binds its own name to the field's type, and each sub-pattern
// must be comparable with its field with "=". Category Type.
VariableTypes check_struct_pattern(const syntax::StructPattern& pattern, const Type& subject, const CheckScope& scope);

// Whether a struct type's name is `name`, or `module::name` for a struct
// declared in an imported module.
bool names_struct(std::string_view type_name, std::string_view name);

}  // namespace zelk::eval
