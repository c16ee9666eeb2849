// open_ods: OpenDocument spreadsheets, streamed from content.xml. Repeated rows
// and cells are expanded only when they hold a value, so the million empty
// rows a sheet may end with cost nothing; the copies share their text, and
// what repeats may stand for is bounded (kMaxRepeatedCells). Dates and times
// stay the ISO texts the file stores (2024-03-01T09:30:15.5, PT09H30M15S).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "files/readers/limits.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/xml_stream.h"

namespace zelk::tabular {
namespace {

constexpr const char* kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char* kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* kCalcExt = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kContent = "content.xml";

// A text:s run of more spaces than this is cut: a few bytes must not ask for gigabytes.
constexpr std::uint64_t kMaxSpaceRun = 65'536;

std::uint64_t repeat_count(const char* value) {
  if (!value) return 1;
  const std::string_view text(value);
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || count == 0) return 1;
  return count;
}

// Reads the names of all tables, or the cells of the table numbered `wanted`.
class ContentHandler : public XmlHandler {
 public:
  ContentHandler(std::optional<std::size_t> wanted, SheetData* out)
      : wanted_(wanted), out_(out) {
    if (out) texts_.emplace(*out->texts);
  }
  std::vector<std::string> names;

  void start(XmlName name, const XmlAttributes& a) override {
    if (name.uri == kTable) {
      if (name.local == "table") {
        if (table_depth_++ == 0) {
          const char* table_name = a.find("name", kTable);
          names.emplace_back(table_name ? table_name : "");
          reading_ = wanted_ && names.size() - 1 == *wanted_;
          row_ = 0;
        }
        return;
      }
      if (!reading_ || table_depth_ != 1) return;
      if (name.local == "table-row") {
        row_repeat_ = repeat_count(a.find("number-rows-repeated", kTable));
        col_ = 0;
        row_cells_.clear();
      } else if (name.local == "table-cell" || name.local == "covered-table-cell") {
        start_cell(a);
      }
      return;
    }
    if (!in_cell_) return;
    if (name.uri == kOffice && name.local == "annotation") ++annotation_;
    if (annotation_ || name.uri != kText) return;
    if (name.local == "p") {
      if (paragraphs_++ > 0) append_text(1, '\n');
      in_paragraph_ = true;
    } else if (name.local == "s") {
      append_text(std::min(repeat_count(a.find("c", kText)), kMaxSpaceRun), ' ');
    } else if (name.local == "tab") {
      append_text(1, '\t');
    } else if (name.local == "line-break") {
      append_text(1, '\n');
    }
  }

  void end(XmlName name) override {
    if (name.uri == kTable) {
      if (name.local == "table") {
        if (--table_depth_ == 0 && reading_) {
          reading_ = false;
          finish();
        }
        return;
      }
      if (!reading_ || table_depth_ != 1) return;
      if (name.local == "table-row") end_row();
      else if (name.local == "table-cell" || name.local == "covered-table-cell") end_cell();
      return;
    }
    if (!in_cell_) return;
    if (name.uri == kOffice && name.local == "annotation") --annotation_;
    else if (name.uri == kText && name.local == "p" && !annotation_) in_paragraph_ = false;
  }

  void text(std::string_view text) override {
    if (!in_cell_ || !in_paragraph_ || annotation_) return;
    if (text.size() > kMaxCellTextBytes - text_.size()) return too_long();
    text_.append(text);
  }

 private:
  void append_text(std::uint64_t count, char c) {
    if (count > kMaxCellTextBytes - text_.size()) return too_long();
    text_.append(count, c);
  }
  void too_long() { fail(fmt::format("a cell's text is longer than {} bytes", kMaxCellTextBytes)); }

  // The number of a cell's text: one for every cell of the same text.
  bool number_of(std::string_view text, std::uint32_t& number) {
    try {
      number = texts_->number(text);
      return true;
    } catch (const WorkbookError& error) {
      fail(error.text);
      return false;
    }
  }

  void start_cell(const XmlAttributes& a) {
    in_cell_ = true;
    in_paragraph_ = false;
    annotation_ = 0;
    paragraphs_ = 0;
    text_.clear();
    col_repeat_ = repeat_count(a.find("number-columns-repeated", kTable));
    auto get = [&](std::string& into, std::string_view local, const char* uri) {
      const char* value = a.find(local, uri);
      into.assign(value ? value : "");
      return value != nullptr;
    };
    get(type_, "value-type", kOffice);
    std::string calc_type;
    get(calc_type, "value-type", kCalcExt);
    error_ = calc_type == "error";
    get(value_, "value", kOffice);
    get(date_, "date-value", kOffice);
    get(time_, "time-value", kOffice);
    get(boolean_, "boolean-value", kOffice);
    has_string_value_ = get(string_value_, "string-value", kOffice);
  }

  void end_cell() {
    in_cell_ = false;
    SheetCell cell;
    if (error_) {
      cell.kind = SheetCellKind::Error;
    } else if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
      const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), cell.number);
      if (error != std::errc() || end != value_.data() + value_.size() || !std::isfinite(cell.number))
        return fail(fmt::format("bad number {:?}", value_));
      cell.kind = SheetCellKind::Number;
    } else if (type_ == "date" || type_ == "time") {
      cell.kind = SheetCellKind::IsoText;
      if (!number_of(type_ == "date" ? date_ : time_, cell.text)) return;
    } else if (type_ == "boolean") {
      cell.kind = SheetCellKind::Boolean;
      cell.boolean = boolean_ == "true" || boolean_ == "1";
    } else if (type_ == "string" || (type_.empty() && !text_.empty())) {
      cell.kind = SheetCellKind::Text;
      if (!number_of(has_string_value_ ? string_value_ : text_, cell.text)) return;
    } else {
      advance_column();  // an empty cell, however often repeated, only moves on
      return;
    }
    for (std::uint64_t i = 0; i < col_repeat_; ++i) {
      if (col_ + i >= kMaxSheetColumns) return fail(fmt::format("a cell lies beyond column {}", kMaxSheetColumns));
      cell.col = static_cast<std::uint32_t>(col_ + i);
      row_cells_.push_back(cell);
    }
    if (!count_repeats(col_repeat_ - 1)) return;
    advance_column();
  }

  // Positions saturate far beyond the sheet's limits, so no count wraps around.
  static constexpr std::uint64_t kFarAway = std::uint64_t{1} << 40;
  void advance_column() { col_ = std::min(col_ + std::min(col_repeat_, kFarAway), kFarAway); }

  void end_row() {
    if (!row_cells_.empty()) {
      if (row_repeat_ > kMaxSheetRows || row_ + row_repeat_ > kMaxSheetRows) return fail(fmt::format("a row lies beyond row {}", kMaxSheetRows));
      if (row_cells_.size() * row_repeat_ > kMaxSheetCells - out_->cells.size())
        return fail(fmt::format("the sheet holds more than {} cells", kMaxSheetCells));
      if (!count_repeats(row_cells_.size() * (row_repeat_ - 1))) return;
      for (std::uint64_t r = 0; r < row_repeat_; ++r)
        for (const auto& cell : row_cells_) {
          out_->cells.push_back(cell);
          out_->cells.back().row = static_cast<std::uint32_t>(row_ + r);
        }
    }
    row_ = std::min(row_ + std::min(row_repeat_, kFarAway), kFarAway);
  }

  // Counts the copies a repeat makes beyond the one written out; false (the
  // parse stopped) past kMaxRepeatedCells. Both counts stay below 2^40.
  bool count_repeats(std::uint64_t copies) {
    if (copies <= kMaxRepeatedCells - repeated_) {
      repeated_ += copies;
      return true;
    }
    fail(fmt::format("the sheet's repeated rows and cells stand for more than {} cells", kMaxRepeatedCells));
    return false;
  }

  std::optional<std::size_t> wanted_;
  SheetData* out_;
  std::optional<TextInterner> texts_;
  std::uint64_t repeated_ = 0;
  int table_depth_ = 0;
  bool reading_ = false;
  std::uint64_t row_ = 0, row_repeat_ = 1, col_ = 0, col_repeat_ = 1;
  std::vector<SheetCell> row_cells_;
  bool in_cell_ = false, in_paragraph_ = false, error_ = false, has_string_value_ = false;
  int annotation_ = 0, paragraphs_ = 0;
  std::string text_;
  std::string type_, value_, date_, time_, boolean_, string_value_;
};

class OdsWorkbook : public Workbook {
 public:
  explicit OdsWorkbook(const std::string& path) : archive_(path) {
    ContentHandler handler(std::nullopt, nullptr);
    parse_part(archive_, kContent, handler);
    names_ = std::move(handler.names);
  }

  std::vector<std::string> sheet_names() const override { return names_; }

  SheetData read_sheet(std::size_t index) override {
    SheetData data;
    ContentHandler handler(index, &data);
    parse_part(archive_, kContent, handler);
    return data;
  }

 private:
  ZipArchive archive_;
  std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<Workbook> open_ods(const std::string& path) { return std::make_unique<OdsWorkbook>(path); }

}  // namespace zelk::tabular
