// Lifted kernels. Each holds the element kernel resolved once for the
// element types and runs it in a plain loop, polling the thread's work
// watch as it goes (work_poll.h); the first failing element ends the
// operation with its error, and no partial collection is returned.
#include "engine/operators/lift.h"

#include <fmt/format.h>

#include <vector>

#include "engine/error/error.h"
#include "engine/operators/collection_build.h"
#include "engine/values/work_poll.h"

namespace zelk::ops {

using values::ExpressionError;
using values::Kind;

namespace {

// The element-by-element combination of two lists of one length, or of a
// list with a scalar that keeps its side.
std::vector<Value> combine_lists(const BinaryKernel& element, const std::vector<Value>& a,
                                 const std::vector<Value>& b) {
  // The loop runs over the length of a and indexes b with it, so callers must have compared the
  // two lengths first. An error thrown by the element kernel leaves through here, and the values
  // gathered so far are dropped.
  std::vector<Value> out;
  out.reserve(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    values::poll_element(i);
    out.push_back(element(a[i], b[i]));
  }
  return out;
}

// The list supplies the left operand and the scalar the right one, which matters for operators
// that do not commute: the list 5, 7 minus 2 gives 3, 5.
std::vector<Value> combine_left(const BinaryKernel& element, const std::vector<Value>& a, const Value& b) {
  std::vector<Value> out;
  out.reserve(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    values::poll_element(i);
    out.push_back(element(a[i], b));
  }
  return out;
}

// Mirror of combine_left: the scalar stays on the left for each element, so 10 minus the list 1, 2
// gives 9, 8.
std::vector<Value> combine_right(const BinaryKernel& element, const Value& a, const std::vector<Value>& b) {
  std::vector<Value> out;
  out.reserve(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    values::poll_element(i);
    out.push_back(element(a, b[i]));
  }
  return out;
}

std::vector<Value> map_list(const UnaryKernel& element, const std::vector<Value>& a) {
  std::vector<Value> out;
  out.reserve(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    values::poll_element(i);
    out.push_back(element(a[i]));
  }
  return out;
}

// Takes the width from the first row alone, and a matrix without rows counts as 0 wide. It only
// fills in the error text below, so it does not vouch for the other rows having that width.
size_t column_count(const values::Matrix& m) { return m.rows.empty() ? 0 : m.rows.front().size(); }

// The result column gets the name passed in, whatever the operand columns are called. With one
// column the other operand is handed whole to every element call; with two, the elements pair up
// by index.
Value combine_columns(const std::string& name, const BinaryKernel& element, const Type& result, const Value& a,
                      const Value& b) {
  const bool left = a.is(Kind::Column), right = b.is(Kind::Column);
  if (!left && !right) throw ExpressionError("Expected column");
  // With the neither case ruled out above, a side that is not a column means that the other one
  // is, so the as_column call on it is valid.
  if (!left) return build_column(name, combine_right(element, a, b.as_column().values), result);
  if (!right) return build_column(name, combine_left(element, a.as_column().values, b), result);
  const std::vector<Value>& x = a.as_column().values;
  const std::vector<Value>& y = b.as_column().values;
  // Checked before any element is computed, since combine_lists relies on equal lengths. A column
  // of length 1 is not stretched: lengths 1 and 3 fail just as 2 and 3 do.
  if (x.size() != y.size()) {
    throw ExpressionError(
        fmt::format("Cannot combine a column of length {} with a column of length {}.", x.size(), y.size()));
  }
  return build_column(name, combine_lists(element, x, y), result);
}

// Follows the same cases as combine_columns, with no name to carry: array with scalar on either
// side, or two arrays of equal length.
Value combine_arrays(const BinaryKernel& element, const Type& result, const Value& a, const Value& b) {
  const bool left = a.is(Kind::Array), right = b.is(Kind::Array);
  if (!left && !right) throw ExpressionError("Expected array");
  if (!left) return build_array(combine_right(element, a, b.as_array().values), result);
  if (!right) return build_array(combine_left(element, a.as_array().values, b), result);
  const std::vector<Value>& x = a.as_array().values;
  const std::vector<Value>& y = b.as_array().values;
  if (x.size() != y.size()) {
    throw ExpressionError(
        fmt::format("Cannot combine an array of length {} with an array of length {}.", x.size(), y.size()));
  }
  return build_array(combine_lists(element, x, y), result);
}

Value combine_matrices(const BinaryKernel& element, const Type& result, const Value& a, const Value& b) {
  const bool left = a.is(Kind::Matrix), right = b.is(Kind::Matrix);
  if (!left && !right) throw ExpressionError("Expected matrix");
  std::vector<std::vector<Value>> rows;
  // Exactly one operand is a matrix here. The scalar meets every element row by row and keeps its
  // side, and the row lengths carry over unchanged.
  if (!left || !right) {
    const values::Matrix& m = left ? a.as_matrix() : b.as_matrix();
    rows.reserve(m.rows.size());
    for (const std::vector<Value>& row : m.rows) {
      // The element index given to poll_element restarts at zero in each row, and an empty row
      // never reaches it, so the row loop polls on its own.
      values::poll_work();
      rows.push_back(left ? combine_left(element, row, b) : combine_right(element, a, row));
    }
    return build_matrix(std::move(rows), result);
  }
  const values::Matrix& x = a.as_matrix();
  const values::Matrix& y = b.as_matrix();
  // Only the row counts are compared here; widths are compared row by row below. A 2x3 and a 2x2
  // matrix pass this test and fail at their first row, 3 against 2.
  if (x.rows.size() != y.rows.size()) {
    throw ExpressionError(fmt::format("Cannot combine a {}x{} matrix with a {}x{} matrix.", x.rows.size(),
                                      column_count(x), y.rows.size(), column_count(y)));
  }
  rows.reserve(x.rows.size());
  for (size_t i = 0; i < x.rows.size(); ++i) {
    // Must come before combine_lists, which indexes the second row by the length of the first.
    // Earlier rows are already computed by then, so an element error in one of them is reported
    // ahead of a length mismatch further down.
    if (x.rows[i].size() != y.rows[i].size()) throw ExpressionError("Matrix rows have different lengths.");
    values::poll_work();
    rows.push_back(combine_lists(element, x.rows[i], y.rows[i]));
  }
  return build_matrix(std::move(rows), result);
}

// The single field of a type with exactly one, or null.
const values::TypeParam* only_field(const Type& type) {
  // The result points to the field instead of copying it; both callers copy the label and type out
  // before they return. A type without fields and one with several both give null.
  const auto& fields = type.fields();
  return fields && fields->size() == 1 ? &fields->front() : nullptr;
}

}  // namespace

// The label is required because it serves as the column's name. A column type without one gives
// nothing, as does any other type.
std::optional<std::pair<std::string, Type>> get_column_info(const Type& type) {
  if (type.name() != "column") return std::nullopt;
  const values::TypeParam* field = only_field(type);
  if (!field || !field->label) return std::nullopt;
  return std::pair{*field->label, field->type};
}

// The label test is the reverse of the one for columns: a labelled field rules the type out. The
// kind returned is the type's own name, in the form that lift_unary_collection takes.
std::optional<std::pair<std::string, Type>> get_collection_info(const Type& type) {
  if (type.name() != "array" && type.name() != "matrix") return std::nullopt;
  const values::TypeParam* field = only_field(type);
  if (!field || field->label) return std::nullopt;
  return std::pair{type.name(), field->type};
}

// Name, element kernel and result type move into the closure, so the lifted kernel owns all it
// needs. Operand kinds are examined at each call, since either side may be the scalar.
BinaryKernel lift_column(std::string name, BinaryKernel element, Type element_result) {
  return BinaryKernel::of([name = std::move(name), element = std::move(element),
                           result = std::move(element_result)](const Value& a, const Value& b) {
    return combine_columns(name, element, result, a, b);
  });
}

// element_result is the type of one result element, not of the array; build_array receives it
// along with the values.
BinaryKernel lift_array(BinaryKernel element, Type element_result) {
  return BinaryKernel::of([element = std::move(element), result = std::move(element_result)](
                              const Value& a, const Value& b) { return combine_arrays(element, result, a, b); });
}

// Like lift_array, but the closure walks rows, and the element type is handed to build_matrix once
// for the whole result.
BinaryKernel lift_matrix(BinaryKernel element, Type element_result) {
  return BinaryKernel::of([element = std::move(element), result = std::move(element_result)](
                              const Value& a, const Value& b) { return combine_matrices(element, result, a, b); });
}

UnaryKernel lift_unary_column(std::string name, UnaryKernel element, Type element_result) {
  return UnaryKernel::of([name = std::move(name), element = std::move(element),
                          result = std::move(element_result)](const Value& v) {
    // With a single operand there is no scalar case, so anything but a column is an error.
    if (!v.is(Kind::Column)) throw ExpressionError("Expected column");
    return build_column(name, map_list(element, v.as_column().values), result);
  });
}

UnaryKernel lift_unary_collection(std::string kind, UnaryKernel element, Type element_result) {
  // The text is compared once, when the kernel is built, and the closure keeps just the flag. Any
  // kind other than "matrix" is handled as an array.
  const bool matrix = kind == "matrix";
  return UnaryKernel::of([matrix, element = std::move(element), result = std::move(element_result)](const Value& v) {
    // The value must match the kind chosen at build time: a kernel built for arrays rejects a
    // matrix, and the reverse, both with the error at the end.
    if (matrix && v.is(Kind::Matrix)) {
      std::vector<std::vector<Value>> rows;
      rows.reserve(v.as_matrix().rows.size());
      for (const std::vector<Value>& row : v.as_matrix().rows) {
        values::poll_work();
        rows.push_back(map_list(element, row));
      }
      return build_matrix(std::move(rows), result);
    }
    if (!matrix && v.is(Kind::Array)) return build_array(map_list(element, v.as_array().values), result);
    throw ExpressionError("Expected collection");
  });
}

}  // namespace zelk::ops
