// at over text (counted in characters, never bytes), arrays and matrices.
// An index outside the collection is an Index error naming the index and
// the collection's size.
#include "engine/functions/text/at.h"

#include <fmt/format.h>

#include "engine/functions/registry/helpers.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

using syntax::Call;
using values::ErrorCategory;
using values::Kind;

namespace {

// Compares the whole display text, so an optional int or a union containing int does not pass as
// an index.
bool is_int(const Type& t) { return t.to_string() == "int"; }

// Reads the element type from the collection's first field; a type with no fields gives blank
// instead of an error.
Type element_of(const Type& collection) {
  const auto& fields = collection.fields();
  return fields && !fields->empty() ? fields->front().type : Type::flat(Type::kBlank);
}

// Checks the value itself, since as_int() is only meant for an int; this error carries no Index
// category, unlike the range errors below.
int64_t index_argument(const Value& v) {
  if (!v.is_int()) throw ExpressionError("at()'s index must be a whole number.");
  return v.as_int();
}

[[noreturn]] void out_of_range(std::string message) {
  throw ExpressionError::with_category(std::move(message), ErrorCategory::Index);
}

// Negative indices are refused, not counted from the end. Text of length 3 accepts 0 to 2, and
// empty text refuses every index.
Value char_at(std::string_view text, int64_t index) {
  const size_t length = values::unicode::count_chars(text);
  if (index < 0 || static_cast<uint64_t>(index) >= length) {
    out_of_range(
        fmt::format("Index {} is out of range for text of length {} (at() is 0-indexed).", index, length));
  }
  // Turns the character index into a byte position, which needs the range check above to have
  // passed. In UTF-8 "héb", index 2 starts at byte 3, because "é" takes two bytes.
  const size_t offset = values::unicode::byte_offset(text, static_cast<size_t>(index));
  return Value::character(values::Char{values::unicode::decode(text, offset).code_point});
}

Value element_at(const values::Array& array, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= array.values.size()) {
    out_of_range(fmt::format("Index {} is out of range for an array of length {} (at() is 0-indexed).", index,
                             array.values.size()));
  }
  return array.values[static_cast<size_t>(index)];
}

Value cell_at(const values::Matrix& matrix, int64_t row, int64_t column) {
  const size_t rows = matrix.rows.size();
  // The width comes from the first row, so the rows must be equally long; testing for zero rows
  // first keeps front() off an empty vector. A 2x3 matrix accepts up to (1, 2).
  const size_t columns = rows == 0 ? 0 : matrix.rows.front().size();
  if (row < 0 || column < 0 || static_cast<uint64_t>(row) >= rows || static_cast<uint64_t>(column) >= columns) {
    out_of_range(fmt::format("Index ({}, {}) is out of range for a {}x{} matrix (at() is 0-indexed).", row, column,
                             rows, columns));
  }
  return matrix.rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

}  // namespace

// Registration admits two or three arguments, so args[1] exists here, and each branch narrows the
// count for its own target. The matrix branch refuses two arguments before it reads args[2].
Type at_result(const std::vector<Type>& args, const Call& call) {
  const Type& target = args[0];
  if (target.to_string() == "text") {
    if (args.size() == 3) throw fail(call, "at() on text takes exactly one index.");
    if (!is_int(args[1])) throw fail(call, "at()'s index must be a whole number.");
    return Type::flat("char");
  }
  if (target.name() == "array") {
    if (args.size() == 3) throw fail(call, "at() on an array takes exactly one index.");
    if (!is_int(args[1])) throw fail(call, "at()'s index must be a whole number.");
    return element_of(target);
  }
  if (target.name() == "matrix") {
    if (args.size() == 2) throw fail(call, "at() on a matrix takes exactly two indices (row, column).");
    if (!is_int(args[1]) || !is_int(args[2])) throw fail(call, "at()'s indices must be whole numbers.");
    return element_of(target);
  }
  throw fail(call, "at() requires text, an array, or a matrix.");
}

// Picks the branch by the value's kind, mirroring at_result, and leaves range checks to the
// helpers because they need the actual sizes.
Value at_impl(std::span<Value> args) {
  const Value& target = args[0];
  if (target.is_text()) return char_at(target.as_text(), index_argument(args[1]));
  if (target.is(Kind::Array)) return element_at(target.as_array(), index_argument(args[1]));
  if (target.is(Kind::Matrix)) {
    // Both indices are read before either is compared with the matrix.
    const int64_t row = index_argument(args[1]);
    // Must come before args[2] is read, as the span may hold only two values.
    if (args.size() < 3) throw ExpressionError("at() on a matrix takes exactly two indices (row, column).");
    const int64_t column = index_argument(args[2]);
    return cell_at(target.as_matrix(), row, column);
  }
  throw ExpressionError("at() requires text, an array, or a matrix.");
}

}  // namespace zelk::eval
