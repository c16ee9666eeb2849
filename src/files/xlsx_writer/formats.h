// Cell formats of a workbook: the number format of a column type and of a
// money cell, and the formats the writer hands out, made once for each
// combination of number format, fill and font colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xlsxwriter.h>

#include "engine/values/value.h"

namespace zelk::xlsx_writer {

// The number format of a column by its type's name (a union's first member
// that is not blank); none for the types shown as they are.
std::optional<std::string_view> column_number_format(const values::Type& type);

// The format of a money cell: the code in front, one "0" per minor-unit
// digit ("\"JPY \"#,##0", "\"EUR \"#,##0.00").
std::string money_format(values::CurrencyCode code);

// A colour as the writer takes it: 24-bit RGB, alpha dropped. The writer
// reads 0 as "no colour", so black has its own code.
lxw_color_t writer_color(values::Color color);

// Number formats by id; 0 is "no number format".
class NumberFormats {
 public:
  NumberFormats() : texts_{""} {}
  uint32_t id(std::string_view text);
  // The id of a money cell's format, made once per currency.
  uint32_t money(values::CurrencyCode code);
  const std::string& text(uint32_t id) const { return texts_[id]; }

 private:
  std::vector<std::string> texts_;
  std::unordered_map<std::string, uint32_t> ids_;
  std::unordered_map<uint32_t, uint32_t> money_ids_;  // packed code -> id
};

// The colours of one cell: fill and font, both set or both unset.
struct CellColors {
  values::Color fill;
  values::Color font;
};

// The workbook's cell formats, one per (number format, colours).
class CellFormats {
 public:
  CellFormats(lxw_workbook* workbook, const NumberFormats& numbers) : workbook_(workbook), numbers_(numbers) {}
  // Null for a cell that needs no format.
  lxw_format* get(uint32_t number_format, const std::optional<CellColors>& colors);

 private:
  struct Key {
    uint32_t number_format;
    uint32_t fill;  // RGB, or kNone
    uint32_t font;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<uint64_t>()((uint64_t{k.number_format} << 48) ^ (uint64_t{k.fill} << 24) ^ k.font);
    }
  };
  lxw_workbook* workbook_;
  const NumberFormats& numbers_;
  std::unordered_map<Key, lxw_format*, KeyHash> formats_;
};

}  // namespace zelk::xlsx_writer
