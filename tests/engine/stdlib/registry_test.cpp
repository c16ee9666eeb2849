// The standard-module registry: which names answer which look-up, and that
// every look-up builds fresh records.
#include "engine/stdlib/registry.h"

#include <gtest/gtest.h>

#include "engine/namespaces/standard_modules.h"

namespace zelk::stdlib {
namespace {

// Keeps the order of the list, so comparing the result checks declaration order as well as which
// names are there.
std::vector<std::string> names(const Members& members) {
  std::vector<std::string> out;
  for (const ModuleMember& member : members) out.push_back(member.name);
  return out;
}

// No look-up folds case, trims spaces or strips a path: "testing " and "lib/testing" miss although
// "testing" answers. "math" is among the misses of native_members because its source is stored
// text, which stored_source returns.
TEST(ModuleRegistry, NamesAreComparedWholeAndByteForByte) {
  for (const char* name : {"Math", "math", "math ", "", "testing ", "Testing", "lib/testing"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(native_members(name));
  }
  EXPECT_TRUE(native_members("testing"));
  EXPECT_TRUE(stored_source("math"));
  EXPECT_FALSE(stored_source("Math"));
  EXPECT_FALSE(stored_source("testing"));
}

TEST(ModuleRegistry, TextModulesAnswerWithExtrasNativeOnesWithMembers) {
  for (std::string_view module : kModuleNames) {
    SCOPED_TRACE(module);
    // The text modules are listed by hand. A module that moves between stored text and native code
    // has to be changed here too, or the comparison below fails for it.
    const bool text = module == "math" || module == "stats" || module == "finance" || module == "calendar";
    EXPECT_EQ(stored_source(module).has_value(), text);
    if (text) {
      EXPECT_FALSE(native_members(module));
    } else {
      // native_extras gives a plain list, not an optional, so a module without extras answers with
      // an empty one.
      EXPECT_TRUE(native_extras(module).empty());
    }
  }
  // Looks for a piece of script that belongs to each module, so that an empty source or another
  // module's text would not pass.
  EXPECT_NE(stored_source("math")->find("fn clamp("), std::string_view::npos);
  EXPECT_NE(stored_source("finance")->find("test \"time value of money\" do"), std::string_view::npos);
}

TEST(ModuleRegistry, TestingMembersInDeclarationOrder) {
  auto members = native_members("testing");
  // Stops the test here when the look-up finds nothing, since the lines below dereference the
  // result.
  ASSERT_TRUE(members);
  EXPECT_EQ(names(*members), (std::vector<std::string>{"expect_equal", "expect_blank", "expect_error"}));
  for (const ModuleMember& member : *members) EXPECT_EQ(member.spec.name, member.name);
  // expect_error is last in the list. An eager body receives values already computed, so an error
  // in its argument would be raised before the body could run; a lazy one avoids that.
  EXPECT_TRUE(members->back().spec.implementation.is_lazy());
}

// Besides the order, this pins how each spec is named: random, fx and text put the module in
// front, as in "fx::rate", while shipping, bitstring, blob, regex and the finance extras use the
// bare member name.
TEST(ModuleRegistry, DomainModulesInDeclarationOrder) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(*native_members("shipping")),
            (Names{"container", "is_valid", "check_digit", "owner", "category", "serial", "teu"}));
  EXPECT_EQ(names(*native_members("bitstring")),
            (Names{"count", "length", "octet_length", "position", "get", "set", "resize", "and", "or", "xor", "not",
                   "shift_left", "shift_right", "and_all", "or_all", "xor_all", "from_positions", "to_blob"}));
  EXPECT_EQ(names(*native_members("blob")),
            (Names{"encode", "decode", "from_hex", "to_hex", "from_base64", "to_base64", "from_binary", "length",
                   "repeat", "concat", "empty", "md5", "sha1", "sha256", "to_bitstring"}));
  const Members random = *native_members("random");
  EXPECT_EQ(names(random), (Names{"rand", "randint", "choose", "sample", "shuffle", "rand_array", "randint_array",
                                  "rand_matrix", "randint_matrix"}));
  // The random specs carry the module's name, so the core's own messages
  // about a call (its argument count) name it too.
  for (const ModuleMember& member : random) EXPECT_EQ(member.spec.name, "random::" + member.name);
  // finance is a text module, so its native functions come from native_extras; native_members has
  // no answer for it.
  const Members finance = native_extras("finance");
  EXPECT_EQ(names(finance), (Names{"npv", "fv", "pv", "pmt", "ipmt", "ppmt", "cumipmt", "cumprinc", "nper", "rate",
                                   "irr", "xnpv", "xirr", "mirr", "effect", "nominal", "sln", "syd", "ddb", "db"}));
  for (const ModuleMember& member : finance) EXPECT_EQ(member.spec.name, member.name);
  const Members fx = *native_members("fx");
  EXPECT_EQ(names(fx), (Names{"convert", "rate", "code"}));
  for (const ModuleMember& member : fx) EXPECT_EQ(member.spec.name, "fx::" + member.name);
  const Members text = *native_members("text");
  EXPECT_EQ(names(text),
            (Names{"before", "after", "repeat", "index_of", "clean", "encode_url", "is_email", "is_url"}));
  for (const ModuleMember& member : text) EXPECT_EQ(member.spec.name, "text::" + member.name);
  EXPECT_EQ(names(*native_members("regex")), (Names{"matches", "find", "find_all", "replace", "split"}));
  for (const char* module : {"shipping", "bitstring", "blob", "regex"}) {
    // The copy keeps the list alive through the loop. Before C++23, a range-for directly over
    // `*native_members(module)` would walk members of an optional already destroyed.
    const Members list = *native_members(module);
    for (const ModuleMember& member : list) EXPECT_EQ(member.spec.name, member.name);
  }
}

TEST(ModuleRegistry, MathExtrasInDeclarationOrder) {
  const Members math = native_extras("math");
  EXPECT_EQ(names(math),
            (std::vector<std::string>{
                "sin",   "cos",    "tan",   "asin",   "acos",     "atan",           "atan2",      "radians",
                "degrees", "sinh", "cosh",  "tanh",   "asinh",    "acosh",          "atanh",      "sqrt",
                "cbrt",  "exp",    "ln",    "erf",    "erfc",     "gamma",          "lgamma",     "log2",
                "log10", "log",    "gcd",   "lcm",    "isqrt",    "comb",           "perm",       "floor",
                "trunc", "divide", "round_to", "approximate", "simplify_ratio", "ratio_text", "parse_ratio",
                "shares", "allocate", "prod"}));
  // For each member but log, the smallest argument count must equal the largest. The largest is
  // optional and is dereferenced for these, so a member without an upper limit would need its own
  // case, as log has.
  for (const ModuleMember& member : math) {
    EXPECT_EQ(member.spec.name, member.name);
    // Only log takes a varying count: one argument reaches its check, which
    // asks for the base.
    EXPECT_EQ(member.spec.min_args, member.name == "log" ? 1u : *member.spec.max_args) << member.name;
  }
}

// The order matters beyond the list itself: the loop below tells the members that take a function
// from the sampled ones by index, with maximize at 4 and trapezoid at 5. A member added before
// trapezoid moves that boundary.
TEST(ModuleRegistry, NumericModulesInDeclarationOrderUnderQualifiedNames) {
  using Names = std::vector<std::string>;
  const Members calculus = *native_members("calculus");
  EXPECT_EQ(names(calculus), (Names{"derivative", "integral", "root", "minimize", "maximize", "trapezoid",
                                    "differences", "gradient"}));
  // The five members taking a function say that a closure given first
  // takes one decimal; the sampled ones take no closure.
  for (size_t i = 0; i < calculus.size(); ++i) {
    EXPECT_EQ(calculus[i].spec.name, "calculus::" + calculus[i].name);
    EXPECT_EQ(calculus[i].spec.closure_parameters.size(), i < 5 ? 1u : 0u) << calculus[i].name;
  }
  // Each entry pairs an argument's position with the types of the closure's parameters: here
  // argument 0, a closure of one decimal.
  EXPECT_EQ(calculus[0].spec.closure_parameters.front(),
            (std::pair<size_t, std::vector<values::Type>>{0, {values::Type::flat("decimal")}}));
  const Members engineering = *native_members("engineering");
  EXPECT_EQ(names(engineering), (Names{"to_base", "from_base", "convert"}));
  for (const ModuleMember& member : engineering) EXPECT_EQ(member.spec.name, "engineering::" + member.name);
}

// Asks through the evaluator's table of standard modules instead of calling the look-up functions
// directly.
TEST(ModuleRegistry, EveryLookUpBuildsFreshSpecs) {
  const eval::StandardModules& registry = eval::standard_modules();
  auto first = registry.native_members("testing");
  auto second = registry.native_members("testing");
  ASSERT_TRUE(first && second);
  // The loop indexes both lists by the first one's size, so a difference in length has to end the
  // test here.
  ASSERT_EQ(first->size(), second->size());
  // The contents are alike, so what must differ is the identity of each spec. Both lists stay
  // alive during the comparison, which keeps a freed spec's address from being used again and
  // looking like sharing.
  for (size_t i = 0; i < first->size(); ++i) EXPECT_NE((*first)[i].second, (*second)[i].second);
}

}  // namespace
}  // namespace zelk::stdlib
