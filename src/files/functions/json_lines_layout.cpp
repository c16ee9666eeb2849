// The JSON-lines layout: one compact object per row, keys in schema order,
// numbers and booleans as JSON values, blanks as null, everything else as
// the string of its cell text.
#include <fmt/format.h>

#include "files/functions/saving.h"
#include "files/workbench/workbench_file.h"

namespace zelk::file_bridge {

namespace {

using values::Decimal;
using values::Value;

// Decimal digits every double keeps: a decimal of at most this many
// significant digits reads back from its nearest double unchanged.
constexpr size_t kExactDoubleDigits = 15;

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// A decimal as a JSON number: a whole one that fits 64 bits with a ".0";
// otherwise the shortest text of the nearest double, unless that text
// would read back as another number, in which case its own digits, so that
// a reader that keeps exact decimals gets the value back.
void append_decimal(std::string& out, const Decimal& d) {
  const Decimal normal = d.normalize();
  if (normal.scale() == 0) {
    // A whole one keeps a ".0", so that its column loads back as decimals.
    if (auto whole = normal.to_i64()) {
      fmt::format_to(std::back_inserter(out), "{}.0", *whole);
      return;
    }
  }
  // Up to 15 significant digits a decimal is the shortest text of its
  // nearest double already.
  std::string digits = normal.is_zero() ? std::string("0") : normal.to_string();
  size_t significant = 0;
  bool leading = true;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    leading = leading && c == '0';
    if (!leading) ++significant;
  }
  if (significant <= kExactDoubleDigits) {
    out += digits;
    return;
  }
  // The double's shortest text only where it reads back as this very
  // decimal: a double that holds the decimal exactly (2^63) may still have
  // a shortest text that names a neighbour (9.223372036854776e+18).
  const size_t before = out.size();
  fmt::format_to(std::back_inserter(out), "{}", normal.to_f64());
  bool rounded = false;
  const auto back = Decimal::parse(std::string_view(out).substr(before), rounded);
  if (back && !rounded && *back == normal) return;
  out.resize(before);
  out += digits;
}

void append_value(std::string& out, const Value& v) {
  if (v.is_int()) {
    fmt::format_to(std::back_inserter(out), "{}", v.as_int());
  } else if (v.is_decimal()) {
    append_decimal(out, v.as_decimal());
  } else if (v.is(values::Kind::Bool)) {
    out += v.as_bool() ? "true" : "false";
  } else if (v.is_blank()) {
    out += "null";
  } else if (v.is_text()) {
    append_json_string(out, v.as_text());
  } else {
    append_json_string(out, table_workbench::untyped_cell_text(v, "JSON-lines file"));
  }
}

}  // namespace

void write_json_lines(const values::Table& table, FileSink& sink) {
  std::string& out = sink.text();
  // Each key once, quoted and followed by its colon.
  std::vector<std::string> keys;
  keys.reserve(table.schema.size());
  for (const auto& [name, type] : table.schema) {
    std::string key;
    append_json_string(key, name);
    key += ':';
    keys.push_back(std::move(key));
  }
  const uint64_t rows = table.schema.empty() ? 0 : table.row_count();
  uint64_t r = 0;
  size_t k = 0;
  try {
    for (; r < rows; ++r) {
      out += '{';
      for (k = 0; k < table.columns.size(); ++k) {
        if (k > 0) out += ',';
        out += keys[k];
        // One cell at a time: a compact column makes no cells for the save.
        append_value(out, table.columns[k].value_at(r));
      }
      out += "}\n";
      sink.boundary();
    }
  } catch (const table_workbench::WorkbenchError& error) {
    throw table_workbench::refused_cell(table.schema[k].first, r, error.text);
  }
}

std::string json_lines_text(const values::Table& table) {
  FileSink sink;
  write_json_lines(table, sink);
  return std::move(sink.text());
}

std::optional<std::string> save_json_lines(const values::Table& table, const std::filesystem::path& path,
                                           const FileWriter& writer) {
  return save_text(path, [&](FileSink& sink) { write_json_lines(table, sink); }, writer);
}

}  // namespace zelk::file_bridge
