// The linalg module below its members: the member list, the kinds of
// argument types and values, the element arithmetics' failures and the
// elimination's column limit. The members themselves are tested as scripts
// (tests/scripts/stdlib/linalg.zelk) and against the oracle table.
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/stdlib/linalg/kernels.h"
#include "engine/stdlib/linalg/linalg.h"
#include "engine/stdlib/linalg/member.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::stdlib::linalg {
namespace {

using zelk::values::testing::arguments;

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Fraction;
using values::Type;
using values::Value;

Decimal dec(const char* text) { return *Decimal::parse(text); }

// Returns the error f throws, so that its message and category can both be checked. Without an
// error it records a failure and returns a default error, since ADD_FAILURE does not end the test
// and the caller goes on to read the result.
template <class F>
ExpressionError failure_of(F&& f) {
  try {
    f();
  } catch (const ExpressionError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return ExpressionError();
}

TEST(Linalg, MembersInDeclarationOrderUnderBareNames) {
  const Members list = members();
  std::vector<std::string> names;
  for (const ModuleMember& m : list) {
    names.push_back(m.name);
    EXPECT_EQ(m.spec.name, m.name);
    // Equal bounds mean that no member of this module has optional or repeated arguments.
    EXPECT_EQ(m.spec.min_args, m.spec.max_args);
  }
  // The order is compared as well as the names, so adding or moving a member means changing this
  // list too.
  EXPECT_EQ(names, (std::vector<std::string>{"dot", "cross", "norm", "normalize", "distance", "angle", "project",
                                             "identity", "transpose", "determinant", "inverse", "solve", "trace",
                                             "rank", "row", "col", "reshape", "flatten"}));
}

TEST(Linalg, KindsOfArgumentTypes) {
  const Type int_t = Type::flat("int"), dec_t = Type::flat("decimal"), frac_t = Type::flat("fraction");
  struct Case {
    Type type;
    Shape shape;
    std::optional<Kind> kind;
  };
  // A type has a kind only if it is a list in the shape asked for whose elements are plainly int,
  // decimal or fraction. Optional elements, other element types, a bare array without an element
  // type, nested arrays and the wrong shape all give none.
  const Case cases[] = {
      {Type::array_of(int_t), Shape::Vector, Kind::Int},
      {Type::column_of("Price", dec_t), Shape::Vector, Kind::Decimal},  // the label is the column's name
      {Type::array_of(frac_t), Shape::Vector, Kind::Fraction},
      {Type::matrix_of(frac_t), Shape::Matrix, Kind::Fraction},
      {Type::array_of(Type::union_of({dec_t, Type()})), Shape::Vector, std::nullopt},  // decimal?
      {Type::array_of(Type::flat("text")), Shape::Vector, std::nullopt},
      {Type::array_of(Type::flat("percent")), Shape::Vector, std::nullopt},
      {Type::flat("array"), Shape::Vector, std::nullopt},
      {Type::matrix_of(int_t), Shape::Vector, std::nullopt},
      {Type::array_of(int_t), Shape::Matrix, std::nullopt},
      {Type::array_of(Type::array_of(int_t)), Shape::Vector, std::nullopt},
      {int_t, Shape::Vector, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.to_string());
    EXPECT_EQ(kind_of(c.type, c.shape), c.kind);
  }
}

TEST(Linalg, KindsOfArgumentValues) {
  // The element type is given apart from the values, because kind_of is to be tested on that type.
  const auto array = [](std::vector<Value> values, const char* type) {
    return Value::array(values::Array::make(std::move(values), Type::flat(type)));
  };
  // Unlike the version for types, this one gives a kind even for values linalg can't use.
  EXPECT_EQ(kind_of(Value::integer(3)), Kind::Int);
  EXPECT_EQ(kind_of(Value::decimal(dec("3.0"))), Kind::Decimal);
  // A lone fraction is no collection of fractions.
  EXPECT_EQ(kind_of(Value::fraction(Fraction{1, 2})), Kind::Decimal);
  // Text is not refused at this stage, neither alone nor in an array; it gets Decimal. The refusal
  // of a non-number comes from from_value, tested below.
  EXPECT_EQ(kind_of(Value::text("x")), Kind::Decimal);
  EXPECT_EQ(kind_of(array({Value::integer(1)}, "int")), Kind::Int);
  EXPECT_EQ(kind_of(array({Value::text("a")}, "text")), Kind::Decimal);
  // A column counts as a list, just as an array does.
  EXPECT_EQ(kind_of(Value::column(values::Column::make("f", {Value::fraction(Fraction{1, 3})}, Type::flat("fraction")))),
            Kind::Fraction);
  EXPECT_EQ(kind_of(Value::matrix(values::Matrix::make(Type::flat("int"), {{Value::integer(1)}}))), Kind::Int);
}

TEST(Linalg, ElementArithmeticFailures) {
  // A non-number has no category of its own, in both arithmetics.
  for (const ExpressionError& e : {failure_of([] { DecimalField::from_value(Value::blank()); }),
                                   failure_of([] { FractionField::from_value(Value::text("7")); })}) {
    // The text "7" is refused although it looks like a number: from_value doesn't parse text.
    EXPECT_EQ(e.message, "linalg works on numbers.");
    EXPECT_FALSE(e.category);
  }
  // The decimal arithmetic takes fractions too and divides them out: 1/4 becomes 0.25.
  EXPECT_EQ(DecimalField::from_value(Value::fraction(Fraction{1, 4})), dec("0.25"));
  // This is the largest decimal, so adding 1 or multiplying by 1.5 has to leave the range.
  const Decimal big = Decimal::max();
  EXPECT_EQ(failure_of([&] { DecimalField::plus(big, Decimal::one()); }).category, ErrorCategory::Overflow);
  EXPECT_EQ(failure_of([&] { DecimalField::times(big, dec("1.5")); }).category, ErrorCategory::Overflow);
  // A quotient beyond the range is reported as a division that cannot be
  // made, like a zero divisor.
  for (const Decimal& divisor : {Decimal::zero(), dec("0.5")}) {
    const ExpressionError e = failure_of([&] { DecimalField::over(big, divisor); });
    EXPECT_EQ(e.message, "Cannot divide by zero.");
    EXPECT_EQ(e.category, ErrorCategory::DivisionByZero);
  }
  // Rounding drops digits; it is no error.
  EXPECT_EQ(DecimalField::times(dec("0.0000000000000001"), dec("0.0000000000000001")), Decimal::zero());
}

TEST(Linalg, EliminationCarriesColumnsBeyondItsLimit) {
  // [2 4 | 6], [1 3 | 5]: two pivot columns, the third carried along.
  Rows<FractionField> rows = {{{2, 1}, {4, 1}, {6, 1}}, {{1, 1}, {3, 1}, {5, 1}}};
  // Worked by hand: halving the first row gives [1 2 | 3], taking it from the second leaves [0 1 |
  // 2], and taking twice that from the first leaves [1 0 | -1]. The determinant covers the two
  // pivot columns only: 2·3 - 4·1 = 2.
  const Elimination<FractionField> e = eliminate<FractionField>(rows, 2, Determinant::Track);
  EXPECT_EQ(e.rank, 2u);
  EXPECT_EQ(e.determinant, (Fraction{2, 1}));
  // The rows are changed in place, and the carried column now holds the solution -1 and 2. It fits
  // the rows given: 2·(-1) + 4·2 = 6 and -1 + 3·2 = 5.
  EXPECT_EQ(rows[0], (Vector<FractionField>{{1, 1}, {0, 1}, {-1, 1}}));
  EXPECT_EQ(rows[1], (Vector<FractionField>{{0, 1}, {1, 1}, {2, 1}}));
}

TEST(Linalg, OnlyATrackedDeterminantCanOverflow) {
  // The pivots 3·10^9 and 4·10^9 fit; their product does not.
  const auto diagonal = [] {
    // The product would be 1.2·10^19, above the signed 64-bit limit of about 9.2·10^18.
    return Rows<FractionField>{{{3'000'000'000, 1}, {0, 1}}, {{0, 1}, {4'000'000'000, 1}}};
  };
  // Elimination overwrites its rows, so each run starts from a fresh copy.
  Rows<FractionField> skipped = diagonal();
  // Skip leaves the product of the pivots out, so the rank of such a matrix can be had without an
  // overflow.
  EXPECT_EQ(eliminate<FractionField>(skipped, 2, Determinant::Skip).rank, 2u);
  Rows<FractionField> tracked = diagonal();
  EXPECT_EQ(failure_of([&] { eliminate<FractionField>(tracked, 2, Determinant::Track); }).category,
            ErrorCategory::Overflow);
}

TEST(Linalg, MatrixMembersRefuseOtherValues) {
  const Members list = members();
  for (const ModuleMember& m : list) {
    // These three take a single matrix, so the one int passed below has the right count and only
    // the wrong kind.
    if (m.name != "determinant" && m.name != "transpose" && m.name != "flatten") continue;
    SCOPED_TRACE(m.name);
    // Calling the body directly goes round the check of argument types, so the refusal has to come
    // from the body itself.
    const ExpressionError e = failure_of([&] { m.spec.implementation.eager_body()(arguments({Value::integer(1)})); });
    EXPECT_EQ(e.message, "Expected a matrix.");
    EXPECT_EQ(e.category, ErrorCategory::Value);
  }
}

}  // namespace
}  // namespace zelk::stdlib::linalg
