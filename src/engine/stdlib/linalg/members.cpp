// The linalg member table: each member's name, argument count, the
// signature its refusal quotes, its check-time rule and its body; reshape,
// whose body needs no kinds, is made on its own.
#include <iterator>

#include "engine/stdlib/linalg/bodies.h"
#include "engine/stdlib/linalg/linalg.h"
#include "engine/stdlib/linalg/member.h"

namespace zelk::stdlib::linalg {

using values::Type;

namespace {

using Rule = std::optional<Type> (*)(const ArgTypes&);

// Rule and body are plain function pointers and the texts are views of string literals, so a row
// owns nothing and the tables need no cleanup.
struct MemberRow {
  std::string_view name;
  size_t arity;
  std::string_view signature;
  Rule rule;
  Body body;
};

// --- check-time rules ---------------------------------------------------------

std::optional<Kind> vector_kind(const Type& t) { return kind_of(t, Shape::Vector); }
// Demands an element type of int, decimal or fraction, where is_matrix below accepts a matrix of
// anything. Members that calculate use this one; those that only move values use is_matrix.
std::optional<Kind> matrix_kind(const Type& t) { return kind_of(t, Shape::Matrix); }
bool is_matrix(const Type& t) { return t.name() == "matrix"; }

// Exact results only where a fraction takes part and no decimal does.
Type exact_or_decimal_array(Kind a, Kind b) {
  // Int does not survive here: two int arguments join to Int and give an array of decimals. Int
  // with fraction stays fraction, and fraction with decimal gives decimal.
  return array_type(joined(a, b) == Kind::Fraction ? Kind::Fraction : Kind::Decimal);
}

// An array type with the matrix type's parameters (none: the bare array).
Type array_like(const Type& matrix) { return Type::make("array", matrix.fields()); }

// Reads a[0] and a[1] without looking at the number of types, so a row that uses a rule for two
// arguments must have arity 2. An int array with a fraction array gives fraction.
std::optional<Type> two_vectors_joined(const ArgTypes& a) {
  const auto x = vector_kind(a[0]), y = vector_kind(a[1]);
  if (!x || !y) return std::nullopt;
  return kind_type(joined(*x, *y));
}

// Keeps int for two int arrays, unlike two_vectors_projected. A type says nothing about length, so
// the three elements named in the signature are not checked here.
std::optional<Type> two_vectors_crossed(const ArgTypes& a) {
  const auto x = vector_kind(a[0]), y = vector_kind(a[1]);
  if (!x || !y) return std::nullopt;
  return array_type(joined(*x, *y));
}

// The kind only decides whether the call is accepted; the result is decimal for int and fraction
// arrays too.
std::optional<Type> one_vector_length(const ArgTypes& a) {
  if (!vector_kind(a[0])) return std::nullopt;
  return Type::flat("decimal");
}

std::optional<Type> one_vector_scaled(const ArgTypes& a) {
  if (!vector_kind(a[0])) return std::nullopt;
  return array_type(Kind::Decimal);
}

std::optional<Type> two_vectors_measured(const ArgTypes& a) {
  if (!vector_kind(a[0]) || !vector_kind(a[1])) return std::nullopt;
  return Type::flat("decimal");
}

// Int arrays give decimals here, through exact_or_decimal_array; only a fraction without a decimal
// beside it keeps the result exact.
std::optional<Type> two_vectors_projected(const ArgTypes& a) {
  const auto x = vector_kind(a[0]), y = vector_kind(a[1]);
  if (!x || !y) return std::nullopt;
  return exact_or_decimal_array(*x, *y);
}

// The result type is fixed and has to agree with the int element type that bodies::identity gives
// its matrix.
std::optional<Type> one_int(const ArgTypes& a) {
  if (!is_int(a[0])) return std::nullopt;
  return matrix_type(Kind::Int);
}

// Hands back the argument's own type, so a matrix of elements that are not numbers keeps its
// parameters as well.
std::optional<Type> any_matrix_kept(const ArgTypes& a) {
  if (!is_matrix(a[0])) return std::nullopt;
  return a[0];
}

std::optional<Type> any_matrix_flattened(const ArgTypes& a) {
  if (!is_matrix(a[0])) return std::nullopt;
  return array_like(a[0]);
}

// Only the types are known at this point. Whether the index lies inside the matrix is left to the
// bodies of row and col, which raise an Index error.
std::optional<Type> any_matrix_and_index(const ArgTypes& a) {
  if (!is_matrix(a[0]) || !is_int(a[1])) return std::nullopt;
  return array_like(a[0]);
}

std::optional<Type> number_matrix_scalar(const ArgTypes& a) {
  const auto k = matrix_kind(a[0]);
  if (!k) return std::nullopt;
  return kind_type(*k);
}

// An int matrix gives a decimal matrix; only a fraction matrix stays exact.
std::optional<Type> number_matrix_inverted(const ArgTypes& a) {
  const auto k = matrix_kind(a[0]);
  if (!k) return std::nullopt;
  return matrix_type(*k == Kind::Fraction ? Kind::Fraction : Kind::Decimal);
}

// The matrix and the right-hand side are joined: an int matrix with a fraction vector gives
// fractions, and a decimal on either side gives decimals.
std::optional<Type> number_matrix_solved(const ArgTypes& a) {
  const auto m = matrix_kind(a[0]), b = vector_kind(a[1]);
  if (!m || !b) return std::nullopt;
  return exact_or_decimal_array(*m, *b);
}

std::optional<Type> number_matrix_ranked(const ArgTypes& a) {
  if (!matrix_kind(a[0])) return std::nullopt;
  return Type::flat("int");
}

// The element type may be anything element_of finds, not just a number. Whether rows × cols
// matches the number of values is known only at run time and is checked in bodies::reshape.
std::optional<Type> reshaped(const ArgTypes& a) {
  const std::optional<Type> element = element_of(a[0]);
  if (!element || !is_int(a[1]) || !is_int(a[2])) return std::nullopt;
  return Type::matrix_of(*element);
}

// --- the table -----------------------------------------------------------------

constexpr std::string_view kTwoVectors = "(a: array of numbers, b: array of numbers)";
constexpr std::string_view kOneVector = "(v: array of numbers)";
// "Square" is only wording for the refusal: the rules in these rows see element types, not
// dimensions, so a 2×3 matrix of numbers passes them.
constexpr std::string_view kSquareMatrix = "(m: square matrix of numbers)";

// Row order is the order in which members() lists them. Each arity must cover the indexes its rule
// reads and stay within kMaxArity, because the wrapper made by member records no kinds beyond
// that.
const MemberRow kBefore[] = {
    {"dot", 2, kTwoVectors, two_vectors_joined, bodies::dot},
    {"cross", 2, "(a: array of 3 numbers, b: array of 3 numbers)", two_vectors_crossed, bodies::cross},
    {"norm", 1, kOneVector, one_vector_length, bodies::norm},
    {"normalize", 1, kOneVector, one_vector_scaled, bodies::normalize},
    {"distance", 2, "(p: array of numbers, q: array of numbers)", two_vectors_measured, bodies::distance},
    {"angle", 2, kTwoVectors, two_vectors_measured, bodies::angle},
    {"project", 2, "(a: array of numbers, onto: array of numbers)", two_vectors_projected, bodies::project},
    {"identity", 1, "(n: int)", one_int, bodies::identity},
    {"transpose", 1, "(m: matrix)", any_matrix_kept, bodies::transpose},
    {"determinant", 1, kSquareMatrix, number_matrix_scalar, bodies::determinant},
    {"inverse", 1, kSquareMatrix, number_matrix_inverted, bodies::inverse},
    {"solve", 2, "(m: square matrix of numbers, b: array of numbers)", number_matrix_solved, bodies::solve},
    {"trace", 1, kSquareMatrix, number_matrix_scalar, bodies::trace},
    {"rank", 1, "(m: matrix of numbers)", number_matrix_ranked, bodies::rank},
    {"row", 2, "(m: matrix, i: int)", any_matrix_and_index, bodies::row},
    {"col", 2, "(m: matrix, j: int)", any_matrix_and_index, bodies::col},
};
// reshape comes between col and flatten.
const MemberRow kAfter[] = {
    {"flatten", 1, "(m: matrix)", any_matrix_flattened, bodies::flatten},
};

}  // namespace

Members members() {
  Members out;
  // Sixteen rows, reshape and one more row make the 18 members, so the vector does not grow while
  // it is filled.
  out.reserve(std::size(kBefore) + 1 + std::size(kAfter));
  const auto add = [&out](const MemberRow& row) {
    out.push_back(member(row.name, row.arity, row.signature, row.rule, row.body));
  };
  for (const MemberRow& row : kBefore) add(row);
  // Three arguments are more than kMaxArity, and this body takes the argument vector alone, so it
  // cannot go through member.
  out.push_back(checked_member("linalg", "reshape", SpecName::Bare, 3, 3, "(values: array, rows: int, cols: int)",
                               reshaped, bodies::reshape));
  for (const MemberRow& row : kAfter) add(row);
  return out;
}

}  // namespace zelk::stdlib::linalg
