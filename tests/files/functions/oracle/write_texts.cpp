// Writes one table as CSV, TSV and JSON lines through save_table, and the
// table's cells as cells.json, for check_texts.py to compare with what
// Python's csv.writer and json.loads make of the same cells.
//
// Usage: zelk_text_fixtures OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/values/value.h"
#include "files/functions/saving.h"

namespace {

using namespace zelk::values;
namespace fs = std::filesystem;

// A cell and how cells.json describes it: [kind, text], kind one of int,
// decimal, text, bool, blank.
struct Cell {
  Value value;
  // Goes to cells.json only; save_table never sees it, so it stays an independent account of the
  // cell.
  nlohmann::json described;
};

// The number travels as a string, so 9223372036854775807 keeps every digit even in a JSON reader
// that turns numbers into doubles.
Cell integer(int64_t v) { return {Value::integer(v), {"int", std::to_string(v)}}; }
// The parse result is dereferenced unchecked, so `text` must be a valid decimal. Its spelling is
// kept as given: 2.50 is described as "2.50".
Cell decimal(const char* text) { return {Value::decimal(*Decimal::parse(text)), {"decimal", text}}; }
Cell text(std::string t) { return {Value::text(t), {"text", t}}; }
Cell boolean(bool b) { return {Value::boolean(b), {"bool", b ? "true" : "false"}}; }
// Shares its empty text with text(""); only the kind tells the two apart.
Cell blank() { return {Value(), {"blank", ""}}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  const std::vector<std::string> names = {"id", "label, quoted \"name\"", "amount", "flag", "note"};
  // Each row needs one cell per name, in that order, since a cell's place picks its column.
  // 9223372036854775807 is the largest int64_t; one more no longer fits, so it appears as a
  // decimal.
  const std::vector<std::vector<Cell>> rows = {
      {integer(7), text("x"), decimal("2.50"), boolean(true), text("plain")},
      {integer(-1), text("a,b"), decimal("3.00"), boolean(false), text("tab\there")},
      {integer(9223372036854775807), text("say \"hi\""), decimal("0.1"), blank(), text("two\nlines")},
      {blank(), text(""), decimal("-0.1234567890123456789"), boolean(true), text("semi;colon")},
      {integer(0), text("é ü 漢字 \\ back"), decimal("12345678901234567890.5"), blank(), text("ctl \x01\x1f end")},
      {integer(1), text(" lead and trail "), decimal("1e-9"), blank(), blank()},
      {integer(2), text("2^63"), decimal("9223372036854775808"), blank(), blank()},
      {integer(3), text("-2^64"), decimal("-18446744073709551616"), blank(), blank()},
  };
  std::vector<SchemaEntry> schema;
  std::vector<std::vector<Value>> columns(names.size());
  // Every column is declared text, whatever kinds its cells have.
  for (const std::string& name : names) schema.emplace_back(name, Type::flat("text"));
  nlohmann::json described = {{"header", names}, {"rows", nlohmann::json::array()}};
  for (const auto& row : rows) {
    nlohmann::json line = nlohmann::json::array();
    for (size_t k = 0; k < row.size(); ++k) {
      // Turns rows into columns: cell k of row r becomes columns[k][r].
      columns[k].push_back(row[k].value);
      line.push_back(row[k].described);
    }
    described["rows"].push_back(line);
  }
  const Table table = Table::make(schema, columns);
  for (const char* name : {"table.csv", "table.tsv", "table.jsonl"}) {
    // The extension picks the format. The first error ends the run with 1, before cells.json is
    // written.
    if (auto error = zelk::file_bridge::save_table(table, out / name)) {
      std::fprintf(stderr, "%s: %s\n", name, error->c_str());
      return 1;
    }
  }
  std::ofstream(out / "cells.json") << described.dump();
  return 0;
}
