// Typed values as the cell texts a workbench file stores, and a typed table
// as editor state. Numbers and quantities are written normalised and without
// separators, so a saved table reads back through the casts and literals.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/schema/editor_types.h"
#include "files/workbench/workbench_file.h"

namespace zelk::table_workbench {

namespace {

using values::Decimal;
using values::Kind;
using values::Quantity;
using values::Unit;
using values::Value;

// The most digits a 64-bit magnitude has.
constexpr size_t kU64TextBytes = 20;

// Trailing zeros removed; negative zero written as "0".
std::string plain(const Decimal& d) {
  const Decimal normal = d.normalize();
  return normal.is_zero() ? "0" : normal.to_string();
}

std::string quantity_text(const Quantity& q) {
  const std::string_view sign = q.value.is_negative() && !q.value.is_zero() ? "-" : "";
  const Decimal amount = q.value.abs();
  switch (q.unit.kind) {
    case Unit::Kind::Currency:
      return fmt::format("{}${}", sign, plain(amount));
    case Unit::Kind::Money:
      return fmt::format("{}{} {}", sign, plain(amount), q.unit.code.text());
    case Unit::Kind::Tonnage:
      return fmt::format("{}{}t", sign, plain(amount));
    case Unit::Kind::Percent: {
      const auto hundredfold = amount.checked_mul(Decimal::from_i64(100));
      if (!hundredfold) throw WorkbenchError{std::string(values::kOverflowMessage)};
      return fmt::format("{}{}%", sign, plain(*hundredfold));
    }
  }
  return {};
}

// "a" or "an" before a type's display text, by its first letter (an error,
// an int, a date).
std::string_view article_for(std::string_view type_text) {
  return !type_text.empty() && std::string_view("aeiou").find(type_text.front()) != std::string_view::npos ? "an"
                                                                                                            : "a";
}

std::string unwritable_text(const Value& value, std::string_view file_kind) {
  const std::string type_text = values::type_of(value).to_string();
  return fmt::format("can't write {} {} value to {} {}", article_for(type_text), type_text, article_for(file_kind),
                     file_kind);
}

[[noreturn]] void unwritable(const Value& value, std::string_view file_kind) {
  throw WorkbenchError{unwritable_text(value, file_kind)};
}

}  // namespace

std::optional<std::string> untyped_refusal(const values::Value& value, std::string_view file_kind) {
  if (untyped_holds(value.kind())) return std::nullopt;
  return unwritable_text(value, file_kind);
}

char* write_decimal_cell_text(char* out, uint64_t magnitude, uint32_t scale, bool negative) {
  // Zero, of any scale or sign, is the whole number 0.
  if (magnitude == 0) return std::copy_n("0.0", 3, out);
  while (scale > 0 && magnitude % 10 == 0) {
    magnitude /= 10;
    --scale;
  }
  if (negative) *out++ = '-';
  char* const end = std::to_chars(out, out + kU64TextBytes, magnitude).ptr;
  if (scale == 0) {
    // A whole decimal an int could hold keeps a point, so that it loads
    // back as a decimal, not an int.
    const uint64_t int_limit = uint64_t{1} << 63;  // an int's magnitude, one more when negative
    return magnitude < int_limit || (negative && magnitude == int_limit) ? std::copy_n(".0", 2, end) : end;
  }
  const auto digits = static_cast<uint32_t>(end - out);
  if (digits > scale) {
    // The fraction's digits move one place on, for the point.
    for (char* at = end; at != end - scale; --at) *at = at[-1];
    end[-static_cast<ptrdiff_t>(scale)] = '.';
    return end + 1;
  }
  // Below one: "0.", the fraction's leading zeros, then the digits.
  const uint32_t shift = 2 + scale - digits;
  for (uint32_t i = digits; i-- > 0;) out[i + shift] = out[i];
  out[0] = '0';
  out[1] = '.';
  std::fill(out + 2, out + shift, '0');
  return out + shift + digits;
}

char* write_decimal_cell_text(char* out, const values::Decimal& d) {
  const auto narrow = [&](const Decimal& n) {
    return write_decimal_cell_text(out, static_cast<uint64_t>(n.mantissa()), n.scale(), n.is_negative());
  };
  if (d.mantissa() <= UINT64_MAX) return narrow(d);
  // Wider than 64 bits: what is left once the trailing zeros go may fit.
  const Decimal normal = d.normalize();
  if (normal.mantissa() <= UINT64_MAX) return narrow(normal);
  // Else it is no whole number an int could hold.
  const std::string text = normal.to_string();
  return std::copy(text.begin(), text.end(), out);
}

std::string untyped_cell_text(const values::Value& value, std::string_view file_kind) {
  if (value.is_decimal()) {
    char text[kDecimalCellTextBytes];
    return std::string(text, write_decimal_cell_text(text, value.as_decimal()));
  }
  if (!untyped_holds(value.kind())) throw WorkbenchError{*untyped_refusal(value, file_kind)};
  return cell_text_for_save(value, file_kind);
}

WorkbenchError refused_cell(std::string_view column, uint64_t row, std::string_view why) {
  return WorkbenchError{fmt::format("column {}, row {}: {}", values::debug_quoted(column), row + 2, why)};
}

std::string cell_text_for_save(const Value& value, std::string_view file_kind) {
  switch (value.kind()) {
    case Kind::Number:
      return value.is_int() ? std::to_string(value.as_int()) : plain(value.as_decimal());
    case Kind::Bool:
      return value.as_bool() ? "true" : "false";
    case Kind::Text:
      return std::string(value.as_text());
    case Kind::Bitstring:
      return value.as_bitstring().digits();
    case Kind::Quantity:
      return quantity_text(value.as_quantity());
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
    case Kind::Duration:
    case Kind::Blob:
    case Kind::Color:
    case Kind::Complex:
    case Kind::Char:
    case Kind::ContainerNumber:
      return values::format_result(value);
    default:
      unwritable(value, file_kind);
  }
}

std::vector<ColumnSpec> editor_schema_of(const values::Table& table) {
  std::vector<ColumnSpec> schema;
  schema.reserve(table.schema.size());
  for (const auto& [name, type] : table.schema) {
    if (!editor_type(type.name()))
      throw WorkbenchError{fmt::format("column {} has type {}, which a workbench file can't store",
                                       values::debug_quoted(name), type.to_string())};
    schema.push_back(ColumnSpec{name, type.name(), {}});
  }
  return schema;
}

std::string column_cell_text(const values::Value& value, std::string_view column) {
  try {
    return cell_text_for_save(value, kWorkbenchFileKind);
  } catch (const WorkbenchError& error) {
    throw WorkbenchError{fmt::format("column {}: {}", values::debug_quoted(column), error.text)};
  }
}

TableEditorState editor_state_from_table(const values::Table& table) {
  TableEditorState state;
  // Every column's type first: an unstorable type fails before any cell.
  state.schema = editor_schema_of(table);
  const size_t rows = table.columns.empty() ? 0 : table.columns.front().size();
  state.rows.reserve(rows);
  for (size_t r = 0; r < rows; ++r) {
    std::vector<std::string>& row = state.rows.emplace_back();
    row.reserve(table.columns.size());
    for (size_t c = 0; c < table.columns.size(); ++c)
      row.push_back(column_cell_text(table.columns[c].value_at(r), table.schema[c].first));
  }
  return state;
}

}  // namespace zelk::table_workbench
