// Highlight predicates rewritten as spreadsheet formulas, so a saved
// workbook keeps a highlight live as a conditional format.
//
// A translation either succeeds or gives nothing; giving up is not an error
// (the writer then paints the rule's cells with fixed colours). Every part of
// a node must translate for the node to translate. Column references are
// written "$<letters>2": the column fixed, the row relative to the first
// data row, which is the reference row of the conditional format.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::xlsx_writer {

// One translated fragment and whether it yields text, which decides
// between EXACT and "=" and whether "&" and LEN apply.
struct Excel {
  std::string text;
  bool yields_text = false;
};

class Translator {
 public:
  // Both are borrowed and must outlive the translator.
  Translator(std::span<const values::SchemaEntry> schema, const std::map<std::string, values::Value>& captured)
      : schema_(schema), captured_(captured) {}

  std::optional<Excel> translate(const syntax::Node& node) const;
  std::optional<Excel> literal(const values::Value& value) const;
  // The first schema column named `name`, ASCII letters in any case.
  std::optional<Excel> column(std::string_view name) const;

 private:
  std::optional<Excel> binary(const syntax::Node::Binary& node) const;
  std::optional<Excel> call(const syntax::Call& call) const;

  std::span<const values::SchemaEntry> schema_;
  const std::map<std::string, values::Value>& captured_;
};

// Whether two column names are the same name: ASCII letters in any case.
bool names_match(std::string_view a, std::string_view b);

// A float as a formula's number: an integer below 1e15 in plain digits,
// anything else the shortest text that reads back as the same float, never
// with an exponent. Not finite: nothing.
std::optional<std::string> number_text(double x);

// The letters of a zero-based column index: 0 A, 25 Z, 26 AA, 701 ZZ, 702 AAA.
std::string column_letters(size_t index);

}  // namespace zelk::xlsx_writer
