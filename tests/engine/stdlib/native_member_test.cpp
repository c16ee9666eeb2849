// Members built from parameter kinds: what Param accepts, the argument check
// with its refusal, and the arity check that comes before it.
#include "engine/stdlib/native_member.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/evaluator/check.h"

namespace zelk::stdlib {
namespace {

using eval::FunctionSpec;
using values::ErrorCategory;
using values::ExpressionError;
using values::Type;
using values::Value;

// These tests read specs and run the checks that come before a body, so the body's result never
// matters. It only has to have the right signature.
Value no_body(std::vector<Value>) { return Value(); }

// A call with nothing but a position. The argument types are handed to result_for separately, and
// the position is there to be found again in the error.
syntax::Call call_at(uint64_t position) {
  syntax::Call call;
  call.position = position;
  return call;
}

// The refusal of the argument check for these types, or "" when it passes.
std::string refusal(const FunctionSpec& spec, const std::vector<Type>& args, uint64_t position = 7) {
  try {
    // A check that passes returns the member's result type, so an empty refusal also means that
    // the type was blob. Every spec given to this helper must therefore be declared with that
    // result.
    EXPECT_EQ(spec.result_for(args, call_at(position)), Type::flat("blob"));
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, ErrorCategory::Type);
    EXPECT_EQ(e.position, position);
    return e.message;
  }
  return "";
}

// The 2 is the number of required arguments and false means that the last parameter doesn't
// repeat. With two parameters, both bounds come out as 2.
ModuleMember repeat() {
  return native_member("blob", "repeat", "(value: blob, count: int)", {Param::exact("blob"), Param::exact("int")},
                       2, false, Type::flat("blob"), no_body);
}

TEST(NativeMember, SpecIsNamedByTheBareMemberWithItsBounds) {
  ModuleMember member = repeat();
  EXPECT_EQ(member.name, "repeat");
  EXPECT_EQ(member.spec.name, "repeat");
  EXPECT_EQ(member.spec.min_args, 2u);
  EXPECT_EQ(member.spec.max_args, std::optional<size_t>(2));
  EXPECT_TRUE(member.spec.implementation.is_eager());
  // A member built from parameter kinds sets none of these hooks; its argument check is reached
  // through result_for.
  EXPECT_FALSE(member.spec.signature || member.spec.precheck || member.spec.shape);

  ModuleMember concat = native_member("blob", "concat", "(values: many blob)", {Param::exact("blob")}, 0, true,
                                      Type::flat("blob"), no_body);
  // A repeating last parameter takes away the upper bound.
  EXPECT_EQ(concat.spec.max_args, std::nullopt);
}

TEST(NativeMember, RefusalListsEveryArgumentTypeAtTheCall) {
  // The refusal names the member with its module, though the spec's own name is bare. It repeats
  // the parameter text as declared and lists all argument types, also the ones that fit: (blob,
  // decimal), not decimal alone.
  const FunctionSpec spec = repeat().spec;
  const Type blob = Type::flat("blob");
  EXPECT_EQ(refusal(spec, {blob, Type::flat("decimal")}),
            "blob::repeat takes (value: blob, count: int), not (blob, decimal).");
  EXPECT_EQ(refusal(spec, {blob, Type::flat("int")}), "");
  // A union with blank is not the plain type, so an optional blob is refused even though it might
  // hold a blob at run time. The message writes it as blob?.
  EXPECT_EQ(refusal(spec, {Type::union_of({blob, Type::flat("blank")}), Type::flat("int")}),
            "blob::repeat takes (value: blob, count: int), not (blob?, int).");
  EXPECT_EQ(refusal(spec, {Type(), Type::flat("int")}),
            "blob::repeat takes (value: blob, count: int), not (blank, int).");
}

TEST(NativeMember, OptionalTrailingParametersAndRepeats) {
  // One required argument with two parameters makes the second optional. The brackets in the
  // parameter text are only for the reader of the message; the count is what sets the bound.
  const FunctionSpec decode = native_member("blob", "decode", "(value: blob[, on_error: text])",
                                            {Param::exact("blob"), Param::exact("text")}, 1, false,
                                            Type::flat("blob"), no_body)
                                  .spec;
  const Type blob = Type::flat("blob");
  EXPECT_EQ(refusal(decode, {blob}), "");
  EXPECT_EQ(refusal(decode, {blob, Type::flat("text")}), "");
  // Past the parameters the check refuses by itself.
  EXPECT_NE(refusal(decode, {blob, Type::flat("text"), Type::flat("text")}), "");

  // The single parameter is tested against every argument, and the required count of 0 lets an
  // empty call pass. One int in third place is enough for a refusal.
  const FunctionSpec concat = native_member("blob", "concat", "(values: many blob)", {Param::exact("blob")}, 0,
                                            true, Type::flat("blob"), no_body)
                                  .spec;
  EXPECT_EQ(refusal(concat, {}), "");
  EXPECT_EQ(refusal(concat, {blob, blob, blob}), "");
  EXPECT_EQ(refusal(concat, {blob, blob, Type::flat("int")}),
            "blob::concat takes (values: many blob), not (blob, blob, int).");

  const FunctionSpec empty =
      native_member("blob", "empty", "()", {}, 0, false, Type::flat("blob"), no_body).spec;
  EXPECT_EQ(refusal(empty, {}), "");
  // With no parameters at all, the first argument is already one too many.
  EXPECT_EQ(refusal(empty, {blob}), "blob::empty takes (), not (blob).");
}

TEST(NativeMember, TheArityCheckComesFirstAndNamesTheBareMember) {
  eval::FunctionTable functions;
  // The member is entered under another module name than its own, b instead of blob, so the
  // message can show which name it uses.
  functions.insert("b::empty",
                   eval::share(native_member("blob", "empty", "()", {}, 0, false, Type::flat("blob"), no_body).spec));
  // The int breaks both checks, as empty takes no arguments of any type. The message therefore
  // tells which check ran first.
  syntax::Call call{"b::empty", {syntax::make_node(syntax::Node::Literal{Value::integer(1), 9})}, 0};
  const eval::VariableTypes variables;
  try {
    eval::check_call(call, eval::CheckScope{variables, functions});
    ADD_FAILURE() << "b::empty(1) passed";
  } catch (const ExpressionError& e) {
    // The name comes from the spec, not from the call, so the prefix b:: is absent. The argument
    // check would have answered with "blob::empty takes ()" instead.
    EXPECT_EQ(e.message, "empty() requires exactly 0 arguments.");
  }
}

TEST(Param, AcceptsExactlyThePlainTypeOrItsElements) {
  const Type bits = Type::flat("bitstring");
  const Param exact = Param::exact("bitstring");
  const Param elements = Param::elements("bitstring");
  struct Row {
    const char* what;
    Type type;
    bool exact, elements;
  };
  // The exact kind wants the type with no parameters and no flag; the elements kind wants an array
  // or column with a single element type that would itself pass as exact. No row passes both, so a
  // member can't take a value and a list of such values through one parameter. A matrix is not a
  // list here.
  const Row rows[] = {
      {"the plain type", bits, true, false},
      {"an array of it", Type::array_of(bits), false, true},
      {"a labelled column of it", Type::column_of("flags", bits), false, true},
      {"a matrix of it", Type::matrix_of(bits), false, false},
      {"an array of int", Type::array_of(Type::flat("int")), false, false},
      {"an empty parameter list", Type::make("bitstring", std::vector<values::TypeParam>{}), false, false},
      {"an array of two", Type::make("array", std::vector<values::TypeParam>{bits, bits}), false, false},
      {"an optional", Type::union_of({bits, Type()}), false, false},
      {"an array of optionals", Type::array_of(Type::union_of({bits, Type()})), false, false},
      {"an error-flagged type", Type::make("bitstring", std::nullopt, true), false, false},
      {"an error-flagged array", Type::make("array", std::vector<values::TypeParam>{bits}, true), false, false},
      {"a type variable", Type::make("typevar", std::vector<values::TypeParam>{Type::flat("T")}), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(exact.accepts(row.type), row.exact);
    EXPECT_EQ(elements.accepts(row.type), row.elements);
  }
  // An int is not widened to a decimal; a member that wants to take both can't do it with this
  // kind.
  EXPECT_FALSE(Param::exact("decimal").accepts(Type::flat("int")));
}

}  // namespace
}  // namespace zelk::stdlib
