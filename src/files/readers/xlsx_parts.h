// The parts of an xlsx or xlsm package that lead to the worksheets: the
// relationships, the workbook (sheet names, date system), the styles (which
// cell styles show dates or times) and the shared strings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/readers/sheet_cells.h"
#include "files/readers/text_store.h"
#include "files/readers/zip_archive.h"

namespace zelk::tabular::xlsx {

struct Relationship {
  std::string id;
  std::string type;    // the last segment of the type URI: "worksheet", "styles", ...
  std::string target;  // the part's name within the package
};

// The relationships of `part` (from its _rels/NAME.rels), targets resolved
// against the part's folder; none when the package has no such file.
std::vector<Relationship> read_relationships(const ZipArchive& archive, std::string_view part);

struct SheetEntry {
  std::string name;
  std::string part;  // "" when its relationship is missing
};

struct WorkbookPart {
  std::vector<SheetEntry> sheets;
  bool date1904 = false;
  std::string styles;          // part names, "" when absent
  std::string shared_strings;
};

// The workbook the package's root relationships name (xl/workbook.xml when they don't).
WorkbookPart read_workbook(const ZipArchive& archive);

// For each cell style (the `s` of a cell), the kind of a number styled with
// it: Number, or Date, Time or DateTime when it shows a date or time.
std::vector<NumberStyle> read_style_kinds(const ZipArchive& archive, const std::string& part);

// The shared strings: each item's text once in `texts`, and the number of
// the text of each item in order.
struct SharedStrings {
  std::shared_ptr<const TextStore> texts = std::make_shared<const TextStore>();
  std::vector<std::uint32_t> numbers;
};

SharedStrings read_shared_strings(const ZipArchive& archive, const std::string& part);

}  // namespace zelk::tabular::xlsx
