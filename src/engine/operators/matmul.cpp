// The matrix product. Number matrices sum each cell from the zero of the
// product type with the number kernels; matrices of fractions, complex
// numbers, quantities or nested collections use the "*" and "+" kernels
// resolved for their element types, each cell's sum starting from its first
// product.
#include "engine/operators/matmul.h"

#include <fmt/format.h>

#include <vector>

#include "engine/error/error.h"
#include "engine/operators/collection_build.h"
#include "engine/operators/number_kernels.h"
#include "engine/values/work_poll.h"
#include "engine/values/numbers.h"

namespace zelk::ops {

using values::ExpressionError;
using values::Kind;

namespace {

bool is_number_type(const Type& t) { return values::is_number(t); }

size_t column_count(const values::Matrix& m) { return m.rows.empty() ? 0 : m.rows.front().size(); }

struct Product {
  BinaryKernel times;
  BinaryKernel plus;
  // Number cells start from the zero; other cells from their first product.
  bool from_zero;
  Value zero;
  Type element;

  Value operator()(const Value& a, const Value& b) const {
    if (!a.is(Kind::Matrix) || !b.is(Kind::Matrix)) throw ExpressionError("Expected two matrices for '@'.");
    const values::Matrix& x = a.as_matrix();
    const values::Matrix& y = b.as_matrix();
    const size_t r1 = x.rows.size(), c1 = column_count(x), r2 = y.rows.size(), c2 = column_count(y);
    if (c1 != r2) {
      throw ExpressionError(fmt::format(
          "Cannot multiply a {}x{} matrix by a {}x{} matrix with '@': the first matrix's column count ({}) must "
          "match the second's row count ({}).",
          r1, c1, r2, c2, c1, r2));
    }
    std::vector<std::vector<Value>> rows(r1);
    // A cell costs c1 products: the work watch is polled every
    // kPollElements of them (work_poll.h).
    size_t products = 0;
    for (size_t i = 0; i < r1; ++i) {
      rows[i].reserve(c2);
      for (size_t j = 0; j < c2; ++j) {
        rows[i].push_back(cell(x.rows[i], y, j));
        products += c1;
        if (products >= values::kPollElements) {
          values::poll_work();
          products = 0;
        }
      }
    }
    return build_matrix(std::move(rows), element);
  }

  Value cell(const std::vector<Value>& row, const values::Matrix& y, size_t j) const {
    if (row.empty()) return zero;
    Value sum = times(row[0], y.rows[0][j]);
    if (from_zero) sum = plus(zero, sum);
    for (size_t k = 1; k < row.size(); ++k) sum = plus(sum, times(row[k], y.rows[k][j]));
    return sum;
  }
};

// The element type of a matrix type: its first field's type.
std::optional<Type> element_of(const Type& t) {
  if (t.name() != "matrix" || !t.fields() || t.fields()->empty()) return std::nullopt;
  return t.fields()->front().type;
}

}  // namespace

std::optional<BinaryResolution> resolve_matmul(const Type& left, const Type& right) {
  const std::optional<Type> el = element_of(left), er = element_of(right);
  if (!el || !er) return std::nullopt;
  std::optional<BinaryResolution> product = resolve_binary("*", *el, *er);
  if (!product) return std::nullopt;
  const Type p = product->result;
  const Value zero = p.name() == "decimal" ? Value::decimal(values::Decimal::zero()) : Value::integer(0);
  Product kernel{BinaryKernel(&numeric_multiply), BinaryKernel(&numeric_add), true, zero, p};
  if (!is_number_type(*el) || !is_number_type(*er)) {
    std::optional<BinaryResolution> sum = resolve_binary("+", p, p);
    if (!sum) return std::nullopt;
    kernel = Product{std::move(product->kernel), std::move(sum->kernel), false, zero, p};
  }
  return BinaryResolution{Type::matrix_of(p), BinaryKernel::of(std::move(kernel))};
}

}  // namespace zelk::ops
