// The parts of a member node (`target::name`), so that the cast call form
// can be checked and evaluated as the postfix form it stands for without
// building a node each time.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/evaluator/check.h"
#include "engine/evaluator/evaluate.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

struct MemberParts {
  const Node& target;
  std::string_view name;      // lower case: matches fields and cast targets
  std::string_view raw_name;  // as written: module members, variants, messages
  uint64_t position = 0;

  static MemberParts of(const Node::Member& member) {
    return MemberParts{*member.target, member.name, member.raw_name, member.position};
  }
};

// Whether a stored field or column name, lower-cased, is the member's
// lower-case name. ASCII names compare without building a lower-case copy,
// since a row expression reads the same field once per row.
inline bool lower_name_equals(std::string_view stored, std::string_view lower) {
  bool ascii = true;
  for (char c : stored) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return values::unicode::to_lower(stored) == lower;
  if (stored.size() != lower.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i] >= 'A' && stored[i] <= 'Z' ? static_cast<char>(stored[i] - 'A' + 'a') : stored[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// The value of the field `field` (lower case) inside the struct `holder`
// holds alone, to take it from there; null when the holder holds no struct,
// shares it, or the struct has no such field.
Value* field_held_alone(Value& holder, std::string_view field);

// The rules of check_member and evaluate_member over the parts.
Type check_member_parts(const MemberParts& member, const CheckScope& scope);
Value evaluate_member_parts(const MemberParts& member, const Environment& env, const RowMap* row);

}  // namespace zelk::eval
