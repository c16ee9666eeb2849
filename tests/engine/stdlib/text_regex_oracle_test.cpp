// encode_url and the regex members against the table
// gen_text_regex_cases.py computes with Python's urllib.parse.quote and re.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/regex/regex.h"
#include "engine/stdlib/text/text.h"
#include "engine/values/collection.h"

namespace zelk::stdlib {
namespace {

using values::Value;

// Reverses the table's escaping in one pass: backslash-t becomes a tab, backslash-n a newline, and
// a backslash before any other character yields that character, so a doubled backslash gives one.
std::string unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash that ends the field has nothing to escape, so it is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

// Splits before unescaping, so an escaped tab inside a field cannot be taken for a separator. A
// line with n tabs gives n + 1 fields, empty ones included.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    fields.push_back(unescaped(line.substr(from, tab - from)));
  fields.push_back(unescaped(line.substr(from)));
  return fields;
}

// A result as the table writes it: texts as they are, blank as <blank>,
// booleans as true or false, and arrays as their count and items.
std::vector<std::string> shown(const Value& value) {
  if (value.is_blank()) return {"<blank>"};
  if (value.is_text()) return {std::string(value.as_text())};
  if (value.is(values::Kind::Bool)) return {value.as_bool() ? "true" : "false"};
  const std::vector<Value>& items = value.as_array().values;
  // The count comes first, so an array of one item, {"1", "a"}, cannot pass for the text "a", and
  // an empty array still shows as {"0"}.
  std::vector<std::string> out{std::to_string(items.size())};
  for (const Value& item : items) out.emplace_back(item.as_text());
  return out;
}

// The reference points into members, which must outlive its use.
const eval::EagerFn& body(const Members& members, const std::string& name) {
  for (const ModuleMember& member : members)
    if (member.name == name) return member.spec.implementation.eager_body();
  throw std::runtime_error("no member " + name);
}

TEST(TextRegexOracle, MembersAgreeWithPython) {
  std::ifstream in(std::string(ZELK_TEST_BUILD_DIR) + "/oracles/text_regex_cases.tsv");
  ASSERT_TRUE(in) << "the oracle table is built with the tests";
  const Members text = text::members();
  const Members regex = regex::members();
  size_t cases = 0;
  for (std::string line; std::getline(in, line); ++cases) {
    const std::vector<std::string> fields = fields_of(line);
    const std::string& member = fields[0];
    const bool templated = member == "replace";
    // The member's name decides where the arguments end: a replace row has its arguments in fields
    // 1 to 3 and its expected result from field 4 on.
    const size_t arg_count = member == "encode_url" ? 1 : templated ? 3 : 2;
    std::vector<Value> args;
    for (size_t i = 1; i <= arg_count; ++i) args.push_back(Value::text(fields[i]));
    const std::vector<std::string> expected(fields.begin() + static_cast<std::ptrdiff_t>(1 + arg_count),
                                           fields.end());
    SCOPED_TRACE(line);
    try {
      EXPECT_EQ(shown(body(member == "encode_url" ? text : regex, member)(args)), expected);
    } catch (const values::ExpressionError& e) {
      ADD_FAILURE() << e.message;
    }
  }
  // An empty or cut-off table would otherwise pass without comparing anything.
  EXPECT_GT(cases, 1000u);
}

}  // namespace
}  // namespace zelk::stdlib
