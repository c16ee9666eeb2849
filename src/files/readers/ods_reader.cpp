// open_ods: OpenDocument spreadsheets, streamed from content.xml. Repeated rows
// and cells are expanded only when they hold a value, so the million empty
// rows a sheet may end with cost nothing; the copies share their text, and
// what repeats may stand for is bounded (kMaxRepeatedCells). Dates and times
// stay the ISO texts the file stores (2024-03-01T09:30:15.5, PT09H30M15S).
// A number cell keeps the currency it shows: its own office:currency, and
// what its style's data style shows (a currency symbol with its country,
// text such as "£"), read from styles.xml and content.xml's own styles.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "files/readers/limits.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/shown_currency.h"
#include "files/readers/xml_stream.h"

namespace zelk::tabular {
namespace {

constexpr const char* kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char* kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* kCalcExt = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr const char* kNumber = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
constexpr const char* kStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kContent = "content.xml";
constexpr std::string_view kStylesPart = "styles.xml";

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

// The styles that say which currency a number cell shows: each cell style's
// data style, and what each number or currency data style shows (its
// currency symbol and that symbol's country, the texts it shows as they
// are). Read from styles.xml and from content.xml's styles, before its
// cells.
class OdsStyles : public XmlHandler {
 public:
  void start(XmlName name, const XmlAttributes& a) override {
    if (name.uri == kStyle && name.local == "style") {
      const char* family = a.find("family", kStyle);
      const char* style = a.find("name", kStyle);
      const char* data = a.find("data-style-name", kStyle);
      if (family && std::string_view(family) == "table-cell" && style && data) cell_styles_[style] = data;
      return;
    }
    if (name.uri != kNumber) return;
    if (name.local == "number-style" || name.local == "currency-style") {
      const char* style = a.find("name", kStyle);
      open_ = &data_styles_[style ? style : ""];
      *open_ = DataStyle{};
    } else if (open_ && name.local == "currency-symbol") {
      open_->has_symbol = true;
      if (const char* country = a.find("country", kNumber)) open_->country = country;
      reading_ = &open_->symbol;
    } else if (open_ && name.local == "text") {
      open_->texts.emplace_back();
      reading_ = &open_->texts.back();
    }
  }

  void end(XmlName name) override {
    if (name.uri != kNumber) return;
    if (name.local == "number-style" || name.local == "currency-style") open_ = nullptr;
    else if (name.local == "currency-symbol" || name.local == "text") reading_ = nullptr;
  }

  void text(std::string_view text) override {
    // Bounded: a style's texts are a few characters.
    if (reading_ && reading_->size() < kMaxStyleTextBytes) reading_->append(text.substr(0, kMaxStyleTextBytes));
  }

  // The code of the currency a number cell shows, by the name of its cell
  // style and its own office:currency (either may be empty); a currency
  // cell that shows none is unsure. Each pair is told once.
  std::uint16_t currency(const std::string& style, const std::string& own, bool currency_cell) {
    if (last_ && style == last_style_ && own == last_own_ && currency_cell == last_currency_cell_) return last_code_;
    std::string key = style;
    key.push_back('\x1f');
    key += own;
    key.push_back(currency_cell ? 'c' : 'n');
    auto [told, added] = told_.try_emplace(std::move(key), 0);
    if (added) told->second = tell(style, own, currency_cell);
    last_ = true;
    last_style_ = style;
    last_own_ = own;
    last_currency_cell_ = currency_cell;
    return last_code_ = told->second;
  }

 private:
  static constexpr std::size_t kMaxStyleTextBytes = 64;

  struct DataStyle {
    bool has_symbol = false;
    std::string symbol;
    std::string country;
    std::vector<std::string> texts;
  };

  std::uint16_t tell(const std::string& style, const std::string& own, bool currency_cell) const {
    ShownCurrency shown;
    shown.marker(own);
    if (const auto cell = cell_styles_.find(style); cell != cell_styles_.end())
      if (const auto data = data_styles_.find(cell->second); data != data_styles_.end()) {
        const DataStyle& shows = data->second;
        if (shows.has_symbol) shown.marker(shows.symbol);
        for (const std::string& text : shows.texts) shown.literal(text);
        if (!shows.country.empty()) shown.country(shows.country);
      }
    const std::uint16_t code = shown.code();
    return code == 0 && currency_cell ? kUnnamedCurrency : code;
  }

  std::unordered_map<std::string, std::string> cell_styles_;  // cell style -> its data style
  std::unordered_map<std::string, DataStyle> data_styles_;
  DataStyle* open_ = nullptr;       // the data style being read
  std::string* reading_ = nullptr;  // its symbol or text being read
  std::unordered_map<std::string, std::uint16_t> told_;
  bool last_ = false, last_currency_cell_ = false;
  std::string last_style_, last_own_;
  std::uint16_t last_code_ = 0;
};

// Reads the names of all tables, or the cells of the table numbered `wanted`
// (with `styles`, which also reads content.xml's own styles).
class ContentHandler : public XmlHandler {
 public:
  ContentHandler(std::optional<std::size_t> wanted, SheetData* out, OdsStyles* styles = nullptr)
      : wanted_(wanted), out_(out), styles_(styles) {
    if (out) texts_.emplace(*out->texts);
  }
  std::vector<std::string> names;

  void start(XmlName name, const XmlAttributes& a) override {
    if (styles_ && table_depth_ == 0) styles_->start(name, a);
    if (name.uri == kTable) {
      if (name.local == "table") {
        if (table_depth_++ == 0) {
          const char* table_name = a.find("name", kTable);
          names.emplace_back(table_name ? table_name : "");
          reading_ = wanted_ && names.size() - 1 == *wanted_;
          row_ = 0;
          column_styles_.clear();
          columns_seen_ = 0;
        }
        return;
      }
      if (!reading_ || table_depth_ != 1) return;
      if (name.local == "table-column") {
        // A column's default cell style, which its cells without a style of
        // their own take.
        const std::uint64_t count = std::min(repeat_count(a.find("number-columns-repeated", kTable)), kFarAway);
        if (const char* style = a.find("default-cell-style-name", kTable); style && styles_)
          column_styles_.push_back(ColumnStyle{columns_seen_, columns_seen_ + count, style});
        columns_seen_ = std::min(columns_seen_ + count, kFarAway);
      } else if (name.local == "table-row") {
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
    if (styles_ && table_depth_ == 0) styles_->end(name);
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
    if (styles_ && table_depth_ == 0) styles_->text(text);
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
    get(style_, "style-name", kTable);
    get(currency_, "currency", kOffice);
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
      if (styles_ && type_ != "percentage")
        cell.code = styles_->currency(style_.empty() ? column_style(col_) : style_, currency_, type_ == "currency");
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

  // The default cell style of column `col`, or "".
  const std::string& column_style(std::uint64_t col) const {
    static const std::string kNone;
    // The ranges come in column order.
    const auto after = std::upper_bound(column_styles_.begin(), column_styles_.end(), col,
                                        [](std::uint64_t at, const ColumnStyle& styled) { return at < styled.begin; });
    if (after == column_styles_.begin() || col >= std::prev(after)->end) return kNone;
    return std::prev(after)->name;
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
  OdsStyles* styles_;
  std::optional<TextInterner> texts_;
  std::uint64_t repeated_ = 0;
  int table_depth_ = 0;
  bool reading_ = false;
  std::uint64_t row_ = 0, row_repeat_ = 1, col_ = 0, col_repeat_ = 1;
  std::vector<SheetCell> row_cells_;
  struct ColumnStyle {
    std::uint64_t begin, end;  // the columns [begin, end)
    std::string name;
  };
  std::vector<ColumnStyle> column_styles_;
  std::uint64_t columns_seen_ = 0;
  bool in_cell_ = false, in_paragraph_ = false, error_ = false, has_string_value_ = false;
  int annotation_ = 0, paragraphs_ = 0;
  std::string text_;
  std::string type_, value_, date_, time_, boolean_, string_value_, style_, currency_;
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
    OdsStyles styles;
    if (archive_.find(kStylesPart)) parse_part(archive_, kStylesPart, styles);
    ContentHandler handler(index, &data, &styles);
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
