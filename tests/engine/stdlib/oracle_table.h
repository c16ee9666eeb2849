// What the standard modules' oracle tests share: where the build writes a
// table, a line's fields, a member's body by name, and the walk through a
// table of member calls checked against a display and a true value.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::oracle {

// The table `name` as zelk_oracle (tests/oracles.cmake) writes it.
inline std::string table_path(std::string_view name) {
  return std::string(ZELK_TEST_BUILD_DIR) + "/oracles/" + std::string(name);
}

// The parts of `text` between separators: none for an empty text, and an
// empty last part is dropped.
inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

inline const eval::EagerFn& body_of(const Members& members, const std::string& name) {
  for (const ModuleMember& member : members)
    if (member.name == name) return member.spec.implementation.eager_body();
  throw std::runtime_error("no member " + name);
}

// How a table of member calls is read and judged.
struct MemberTable {
  // One argument field as a value.
  std::function<values::Value(const std::string&)> argument;
  // A member's value as the table's expected display writes it.
  std::function<std::string(const values::Value&)> show;
  // What is wrong with the value (none when the call failed) against the
  // row's true value and tolerance; empty when it is near enough.
  std::function<std::string(const std::optional<values::Value>&, const std::string& truth,
                            const std::string& tolerance)>
      off_truth;
};

// Checks every row of the table `name`, tab-separated:
//
//     member  arg...  expected  truth  tolerance
//
// The expected display ("*" leaves it unchecked) is the value as `show`
// writes it, or the error's headline; where it matches and the truth is
// not "-", the value must also be near the truth. Counts each member's
// rows into `checked`.
inline void check_member_table(std::string_view name, const Members& members, const MemberTable& table,
                               std::map<std::string, int>& checked) {
  const std::string path = table_path(name);
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing oracle table " << path;
  int failures = 0;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = split(line, '\t');
    ASSERT_GE(fields.size(), 5u) << line;
    const std::string& member = fields[0];
    const std::string& expected = fields[fields.size() - 3];
    const std::string& truth = fields[fields.size() - 2];
    const std::string& tolerance = fields[fields.size() - 1];
    std::vector<values::Value> args;
    for (size_t i = 1; i + 3 < fields.size(); ++i) args.push_back(table.argument(fields[i]));
    std::string got;
    std::optional<values::Value> value;
    try {
      value = body_of(members, member)(args);
      got = table.show(*value);
    } catch (const values::ExpressionError& e) {
      got = e.headline();
    }
    ++checked[member];
    std::string fault;
    if (expected != "*" && got != expected) fault = "expected " + expected;
    if (fault.empty() && truth != "-") fault = table.off_truth(value, truth, tolerance);
    if (!fault.empty() && ++failures <= 40) ADD_FAILURE() << line << "\n  got " << got << ", " << fault;
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace zelk::stdlib::oracle
