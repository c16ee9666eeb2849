// Number row expressions on plain integers, a block of rows at a time.
//
// Most row expressions over a table are comparisons of a number column
// with a literal, or sums and products of int and decimal columns; boxing
// every intermediate result into a 32-byte value costs more than the
// arithmetic. A ColumnProgram flattens such an expression into steps and
// runs each step over a block of rows on small typed cells: an int as
// itself, a decimal whose mantissa fits 63 bits as that mantissa and its
// scale, a blank, a boolean. A step computes exactly what the operator's
// own kernel gives whenever the result is exact at its natural scale and
// fits 63 bits (the kernel then neither rounds nor overflows). Any operand
// or result outside that marks the row, and that row alone is computed
// with the operators' own kernels, so every value, scale and error is the
// boxed arithmetic's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/functions/registry/row_cursor.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// Thrown inside the column path to give it up; the caller then evaluates
// row by row.
struct GiveUpColumnPath {};

class ColumnProgram {
 public:
  // The program of an expression that lifts (the caller checks that first),
  // or none when some node has no typed step (a division, a text operation,
  // a built-in other than coalesce), when the expression reads no column, or
  // when it is a bare column or literal.
  static std::optional<ColumnProgram> compile(const syntax::Node& expression, const RowCursor& cursor,
                                              const Environment& env);

  // The expression's value at each of the first `rows` rows, or none when
  // most rows of the first block need the boxed kernels (a column of texts,
  // say), which the node-at-a-time path does better. Throws what the
  // boxed kernels throw, or GiveUpColumnPath. With `element_type`, also
  // the values' runtime_element_type when every value has a flat type
  // (noted as the values are made, so nothing reads them again).
  // The values come in the compact form when every one is an int (or
  // blank) or every one a decimal (or blank).
  std::optional<values::ColumnStore> compute(size_t rows, std::optional<values::Type>* element_type = nullptr) const;

  // The rows, in order, at which the expression is TRUE; none as above.
  std::optional<std::vector<size_t>> rows_where(size_t rows) const;

  enum class Tag : uint8_t { Int, Dec, Blank, Bool, Other };
  // One typed cell: an int, a decimal mantissa / 10^scale, a boolean (0 or
  // 1), a blank, or Other for a value the steps do not take.
  struct Num {
    int64_t m = 0;
    Tag tag = Tag::Other;
    uint8_t scale = 0;
  };

  enum class Kind : uint8_t { Column, Constant, Add, Subtract, Multiply, Compare, Negate, Coalesce };
  enum class Comparison : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

  struct Step {
    Kind kind = Kind::Constant;
    Comparison comparison = Comparison::Equal;
    const void* site = nullptr;            // the operator's node: its kernel cache's key
    std::string_view op;                   // the operator
    const values::Value* cells = nullptr;  // a column's cells, unless ...
    const values::TypedCells* typed_cells = nullptr;  // ... its int or decimal compact form
    values::Value constant;                // a constant's value
    Num typed;                             // ... and its typed cell
    std::vector<uint32_t> operands;        // earlier steps, in argument order
  };

 private:
  template <class Emit>
  bool run(size_t rows, Emit&& emit) const;
  void run_step(const Step& step, size_t first, size_t count, Num* out, const Num* slots) const;
  values::Value boxed(uint32_t step, size_t row) const;

  std::vector<Step> steps_;  // operands before the steps that read them; the last is the root
};

}  // namespace zelk::eval
