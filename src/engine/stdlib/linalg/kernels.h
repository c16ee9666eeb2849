// The kernels every linalg member shares, for both arithmetics: reading
// vectors and matrix rows into elements, the dot product, Gauss-Jordan
// elimination and turning elements back into arrays and matrices.
// Defined in kernels.cpp for DecimalField and FractionField.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/stdlib/linalg/field.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::linalg {

template <Field F>
using Vector = std::vector<typename F::Element>;
template <Field F>
using Rows = std::vector<Vector<F>>;

// The values of an array or a column; any other value has none.
const std::vector<values::Value>& values_of(const values::Value& vector);

// The elements of an array or column, in order; the first value that is no
// number ends it ("linalg works on numbers.").
template <Field F>
Vector<F> elements(const values::Value& vector);

// A matrix's rows as elements, row by row, left to right; the first failure
// ends it. Each row has room for `extra` more elements, so that an inverse
// or a solve extends it in place.
template <Field F>
Rows<F> rows(const values::Matrix& matrix, size_t extra = 0);

// The sum from zero of a[i] × b[i] in index order. Vectors of different
// lengths: "linalg::dot needs vectors of the same length ({} vs {})." (Value).
template <Field F>
typename F::Element dot(const Vector<F>& a, const Vector<F>& b);

// Whether the caller wants the determinant. Those that do not (rank, inverse,
// solve) must not fail because a product of pivots they never read left the
// range.
enum class Determinant { Track, Skip };

template <Field F>
struct Elimination {
  typename F::Element determinant;  // one when skipped
  size_t rank = 0;
};

// Gauss-Jordan elimination with partial pivoting over the first `columns`
// columns, in place; elements behind them (an identity block, a right-hand
// side) are carried along. The pivot of a column is the qualifying element
// of largest magnitude from the current pivot row down, the later row among
// equals. The determinant is the product of the pivots, negated once per
// swap, and 0 when the rank is below `columns`. The first failing operation
// ends it; the caller discards the rows then.
template <Field F>
Elimination<F> eliminate(Rows<F>& rows, size_t columns, Determinant determinant);

// One element as a value, by the result kind: a decimal normalized; a
// fraction as an int when whole (Kind::Int), as its normalized decimal value
// (Kind::Decimal) or as itself (Kind::Fraction).
values::Value to_value(const values::Decimal& element, Kind kind);
values::Value to_value(const values::Fraction& element, Kind kind);

// An array of the elements; its element type is the first value's, or the
// kind's for no elements.
template <Field F>
values::Value to_array(const Vector<F>& elements, Kind kind);

// A matrix of the elements of every row from column `first` on; its element
// type is that of the first value, or the kind's when there is none.
template <Field F>
values::Value to_matrix(const Rows<F>& rows, Kind kind, size_t first = 0);

}  // namespace zelk::stdlib::linalg
