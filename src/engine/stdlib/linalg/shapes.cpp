// The shape members: identity, transpose, row, col, flatten and reshape.
// They move values about without converting them and keep the argument's
// element type.
#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/linalg/bodies.h"
#include "engine/stdlib/linalg/kernels.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::linalg::bodies {

using values::ErrorCategory;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

// The length of the first row, 0 for a matrix without rows.
size_t column_count(const values::Matrix& m) { return m.rows.empty() ? 0 : m.rows.front().size(); }

// The element type comes from the caller and not from the values, so an empty result still has the
// type of its source.
Value array_of(std::vector<Value> values, const Type& element) {
  return Value::array(values::Array::make(std::move(values), element));
}

}  // namespace

Value identity(const Args& args, const Kinds&) {
  const int64_t n = int_of(args[0]);
  // Tested before the casts below: a negative n would turn into a huge unsigned count there.
  if (n < 1 || n > kMaxIdentitySize) throw_error(ErrorCategory::Value, "linalg::identity's size must be 1 to 1000.");
  // Asked before the first row is allocated, so an identity that is too big for the budget costs
  // no memory. A size of 1000 asks for 1,000,000 cells.
  eval::RunBudget::refuse_oversized("linalg::identity", eval::RunBudget::cell_bytes(static_cast<uint64_t>(n) * n));
  std::vector<std::vector<Value>> rows(static_cast<size_t>(n));
  for (size_t i = 0; i < rows.size(); ++i) {
    // A row of the largest is a thousand cells: a poll a row.
    values::poll_work();
    // The whole row is filled with zeros and then its diagonal cell is overwritten: for n = 2 the
    // rows are 1 0 and 0 1.
    rows[i].assign(rows.size(), Value::integer(0));
    rows[i][i] = Value::integer(1);
  }
  return Value::matrix(values::Matrix::make(Type::flat("int"), std::move(rows)));
}

// Row j of the result collects element j of each row, so 2×3 becomes 3×2. The first row sets the
// width and the others are indexed without a check, so they must be at least as long. Without
// columns the result has no rows.
Value transpose(const Args& args, const Kinds&) {
  const values::Matrix& m = matrix_of(args[0]);
  std::vector<std::vector<Value>> rows(column_count(m));
  for (size_t j = 0; j < rows.size(); ++j) {
    rows[j].reserve(m.rows.size());
    for (const std::vector<Value>& row : m.rows) rows[j].push_back(row[j]);
  }
  return Value::matrix(values::Matrix::make(m.element_type, std::move(rows)));
}

Value row(const Args& args, const Kinds&) {
  const values::Matrix& m = matrix_of(args[0]);
  const int64_t i = int_of(args[1]);
  // Indexes count from 0: with 3 rows, 0 to 2 are accepted, while 3 and -1 are Index errors.
  if (i < 0 || static_cast<uint64_t>(i) >= m.rows.size())
    throw_error(ErrorCategory::Index,
                fmt::format("linalg::row: no row {} in a matrix of {} rows.", i, m.rows.size()));
  return array_of(m.rows[static_cast<size_t>(i)], m.element_type);
}

Value col(const Args& args, const Kinds&) {
  const values::Matrix& m = matrix_of(args[0]);
  const int64_t j = int_of(args[1]);
  // A matrix without rows counts as having 0 columns, so no index is accepted for it.
  const size_t columns = column_count(m);
  if (j < 0 || static_cast<uint64_t>(j) >= columns)
    throw_error(ErrorCategory::Index,
                fmt::format("linalg::col: no column {} in a matrix of {} columns.", j, columns));
  std::vector<Value> values;
  values.reserve(m.rows.size());
  for (const std::vector<Value>& row : m.rows) values.push_back(row[static_cast<size_t>(j)]);
  return array_of(std::move(values), m.element_type);
}

// Row after row, left to right; reshape with the same dimensions cuts the values back into the
// same rows.
Value flatten(const Args& args, const Kinds&) {
  const values::Matrix& m = matrix_of(args[0]);
  std::vector<Value> values;
  values.reserve(m.rows.size() * column_count(m));
  for (const std::vector<Value>& row : m.rows) values.insert(values.end(), row.begin(), row.end());
  return array_of(std::move(values), m.element_type);
}

Value reshape(std::vector<Value>& args) {
  const std::vector<Value>& values = elements_of(args[0]);
  const int64_t rows = int_of(args[1]);
  const int64_t cols = int_of(args[2]);
  // The signs are tested on their own because -2 × -3 would also match 6 values. The product is
  // taken in 128 bits: in 64 bits 2^32 × 2^32 does not fit and could wrap to 0, the size of an
  // empty array. As both must be at least 1, an empty array is always refused.
  if (rows <= 0 || cols <= 0 || static_cast<__int128>(rows) * cols != static_cast<__int128>(values.size()))
    throw_error(ErrorCategory::Value, fmt::format("linalg::reshape can't make a {}×{} matrix from {} values.", rows,
                                                  cols, values.size()));
  // The matrix keeps the input's element type, as its check promised: an
  // array{int?} gives a matrix{int?}, blanks or not.
  const Type element = args[0].is(values::Kind::Array) ? args[0].as_array().element_type
                                                        : args[0].as_column().element_type;
  // After the check above, rows is at most the number of values, so the input bounds this
  // allocation.
  std::vector<std::vector<Value>> out(static_cast<size_t>(rows));
  for (size_t i = 0; i < out.size(); ++i) {
    // Row i starts at i × cols: 6 values as 2×3 give row 1 the values 3 to 5. The last row ends
    // exactly at the end of the values, because the product was checked.
    const auto from = values.begin() + static_cast<ptrdiff_t>(i * static_cast<size_t>(cols));
    out[i].assign(from, from + cols);
  }
  return Value::matrix(values::Matrix::make(element, std::move(out)));
}

}  // namespace zelk::stdlib::linalg::bodies
