// open_xlsx: xlsx and xlsm workbooks. Sheet names and the date system come from
// the workbook part; a worksheet is streamed, each <c> becoming one SheetCell
// when it holds a value (shared or inline string, number, boolean, error, or a
// formula's cached result; a formula without one holds nothing). A cell of a
// shared string holds the string's number; inline texts that repeat share
// one number too.
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "files/readers/limits.h"
#include "files/readers/readers.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/xlsx_parts.h"
#include "files/readers/xml_stream.h"

namespace zelk::tabular {
namespace {

struct Position {
  std::uint32_t row, col;
};

// "B12" as zero-based row 11, column 1; none when malformed or beyond XFD1048576.
std::optional<Position> parse_reference(std::string_view ref) {
  std::size_t i = 0;
  std::uint64_t col = 0;
  // Letters are base 26 digits from A = 1 to Z = 26: "XFD" is 24 * 676 + 6 * 26 + 4 = 16384, the
  // last column. At most four letters are read, which is already too far right ("AAAA" is 18279),
  // so `col` can't overflow.
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4; ++i) col = col * 26 + (ref[i] - 'A' + 1);
  if (i == 0 || col > kMaxSheetColumns) return std::nullopt;
  std::uint64_t row = 0;
  const std::size_t digits = i;
  // At most eight digits are read; a ninth is left over and fails the `i != ref.size()` test
  // below, as does anything else after the number, such as the "x" of "B12x".
  for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - digits < 8; ++i) row = row * 10 + (ref[i] - '0');
  if (i == digits || i != ref.size() || row == 0 || row > kMaxSheetRows) return std::nullopt;
  return Position{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(col - 1)};
}

// Turns the events of one worksheet into cells: start_cell fixes place, type and style, text()
// collects the value, and finish_cell converts it at </c>. `out.texts` has to be set beforehand,
// since the constructor dereferences it, and the objects passed in have to outlive the handler.
class SheetHandler : public XmlHandler {
 public:
  SheetHandler(const xlsx::SharedStrings& strings, const std::vector<NumberStyle>& style_kinds, SheetData& out)
      : strings_(strings), style_kinds_(style_kinds), out_(out), texts_(*out.texts) {}

  void start(XmlName name, const XmlAttributes& attributes) override {
    const auto local = name.local;
    if (local == "row") {
      start_row(attributes.find("r"));
    } else if (local == "c") {
      start_cell(attributes);
    } else if (in_cell_) {
      // `has_value_` is set by the element, not by its text, so an empty inline string still gives
      // a text cell. Elements not named here, such as the formula, leave `capture_` null and their
      // text is dropped.
      if (local == "v") capture_ = &value_, has_value_ = true;
      else if (local == "is") in_inline_ = true, has_value_ = true;
      else if (local == "rPh") ++phonetic_;
      else if (local == "t" && in_inline_ && phonetic_ == 0) capture_ = &value_;
    }
  }

  void end(XmlName name) override {
    const auto local = name.local;
    if (local == "c" && in_cell_) {
      in_cell_ = false;
      finish_cell();
    } else if (local == "v" || local == "t") {
      capture_ = nullptr;
    } else if (local == "is") {
      in_inline_ = false;
    } else if (local == "rPh") {
      --phonetic_;
    }
  }

  void text(std::string_view text) override {
    if (!capture_) return;
    if (text.size() > kMaxCellTextBytes - capture_->size())
      return fail(fmt::format("a cell's text is longer than {} bytes", kMaxCellTextBytes));
    capture_->append(text);
  }

 private:
  // A row without a number follows the one before it: after r="5", held as `row_` 4, the next is
  // `row_` 5.
  void start_row(const char* r) {
    next_col_ = 0;
    if (!r) {
      row_ = next_row_;
    } else {
      std::uint32_t number = 0;
      const std::string_view text(r);
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error != std::errc() || end != text.data() + text.size() || number == 0 || number > kMaxSheetRows)
        return fail(fmt::format("bad row number {:?}", text));
      row_ = number - 1;
    }
    next_row_ = row_ + 1;
  }

  // A reference alone decides the place, row included; without one the cell goes in the current
  // row, right of the previous cell. After "C5" `next_col_` is 3, so a cell without a reference
  // lands in column D.
  void start_cell(const XmlAttributes& attributes) {
    in_cell_ = true;
    has_value_ = in_inline_ = false;
    phonetic_ = 0;
    value_.clear();
    if (const char* r = attributes.find("r")) {
      const auto position = parse_reference(r);
      if (!position) return fail(fmt::format("bad cell reference {:?}", std::string_view(r)));
      cell_ = *position;
    } else {
      if (next_col_ >= kMaxSheetColumns || row_ >= kMaxSheetRows) return fail("a cell lies beyond the last column");
      cell_ = {row_, next_col_};
    }
    next_col_ = cell_.col + 1;
    const char* type = attributes.find("t");
    type_ = type ? type : "n";
    const char* style = attributes.find("s");
    std::uint32_t index = 0;
    number_kind_ = NumberStyle{};
    if (style) {
      const std::string_view text(style);
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
      // A missing, unreadable or unknown style isn't an error: the number keeps the default
      // NumberStyle.
      if (error == std::errc() && index < style_kinds_.size()) number_kind_ = style_kinds_[index];
    }
  }

  void finish_cell() {
    if (!has_value_) return;  // empty, or a formula without a cached result
    SheetCell cell;
    cell.row = cell_.row;
    cell.col = cell_.col;
    if (type_ == "s") {
      std::size_t index = 0;
      const std::string_view text = trimmed();
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
      if (error != std::errc() || end != text.data() + text.size() || index >= strings_.numbers.size())
        return fail(fmt::format("cell {}: bad shared string index {:?}", reference(), text));
      cell.kind = SheetCellKind::Text;
      // The sheet's store is built on the shared one, so a shared string's number holds in it as
      // it stands and the text needn't be looked up.
      cell.text = strings_.numbers[index];
    } else if (type_ == "inlineStr" || type_ == "str") {
      cell.kind = SheetCellKind::Text;
      decode_xml_escapes(value_);
      if (!number_of(value_, cell.text)) return;
    } else if (type_ == "b") {
      const std::string_view text = trimmed();
      if (text != "0" && text != "1" && text != "true" && text != "false")
        return fail(fmt::format("cell {}: bad boolean {:?}", reference(), text));
      cell.kind = SheetCellKind::Boolean;
      cell.boolean = text == "1" || text == "true";
    } else if (type_ == "e") {
      cell.kind = SheetCellKind::Error;
    } else if (type_ == "d") {
      cell.kind = SheetCellKind::IsoText;
      if (!number_of(trimmed(), cell.text)) return;
    } else {
      const std::string_view text = trimmed();
      // A blank <v> in a number cell counts as no value, unlike in a boolean or shared-string
      // cell, where it is an error.
      if (text.empty()) return;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cell.number);
      // from_chars accepts "inf" and "nan", hence the isfinite test; the end test rejects a
      // partial match such as "1.5x".
      if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(cell.number))
        return fail(fmt::format("cell {}: bad number {:?}", reference(), text));
      cell.kind = number_kind_.kind;
      cell.code = number_kind_.code;
    }
    if (out_.cells.size() >= kMaxSheetCells) return fail(fmt::format("the sheet holds more than {} cells", kMaxSheetCells));
    out_.cells.push_back(std::move(cell));
  }

  // The text's number, the same for every cell of the same text; false when
  // the texts are full (the parse is stopped).
  bool number_of(std::string_view text, std::uint32_t& number) {
    // Called from within the XML parse, so the interner's exception is caught here and passed on
    // through fail(); the caller then leaves the cell out.
    try {
      number = texts_.number(text);
      return true;
    } catch (const WorkbookError& error) {
      fail(error.text);
      return false;
    }
  }

  // The result is a view into `value_`, good only until the next cell clears it. from_chars
  // doesn't skip leading whitespace, so the number and index parses rely on this.
  std::string_view trimmed() const {
    std::string_view text = value_;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t'))
      text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
      text.remove_suffix(1);
    return text;
  }

  std::string reference() const {
    std::string letters;
    // Builds the letters from the last to the first. There is no zero digit, hence the n - 1: for
    // column 27, n = 28 gives B (27 % 26 = 1), then n = 1 gives A, so "AB".
    for (std::uint32_t n = cell_.col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return fmt::format("{}{}", letters, cell_.row + 1);
  }

  const xlsx::SharedStrings& strings_;
  const std::vector<NumberStyle>& style_kinds_;
  SheetData& out_;
  TextInterner texts_;
  std::uint32_t row_ = 0, next_row_ = 0, next_col_ = 0;
  Position cell_{0, 0};
  std::string type_;
  NumberStyle number_kind_;  // of a number in this cell, by its style
  bool in_cell_ = false, in_inline_ = false, has_value_ = false;
  int phonetic_ = 0;
  std::string value_;
  std::string* capture_ = nullptr;
};

class XlsxWorkbook : public Workbook {
 public:
  explicit XlsxWorkbook(const std::string& path) : archive_(path), workbook_(xlsx::read_workbook(archive_)) {}

  std::vector<std::string> sheet_names() const override {
    std::vector<std::string> names;
    for (const auto& sheet : workbook_.sheets) names.push_back(sheet.name);
    return names;
  }

  SheetData read_sheet(std::size_t index) override {
    if (index >= workbook_.sheets.size()) throw WorkbookError{fmt::format("no sheet number {}", index + 1)};
    // Styles and strings are read with the first sheet, so listing the sheet names doesn't need
    // them. `loaded_` is set last: if either read throws, the next call tries again.
    if (!loaded_) {
      style_kinds_ = xlsx::read_style_kinds(archive_, workbook_.styles);
      strings_ = xlsx::read_shared_strings(archive_, workbook_.shared_strings);
      loaded_ = true;
    }
    std::string part = workbook_.sheets[index].part;
    if (part.empty()) part = fmt::format("xl/worksheets/sheet{}.xml", index + 1);
    SheetData data;
    data.date1904 = workbook_.date1904;
    // Each call makes its own store over the shared strings, for the sheet's inline texts. It has
    // to exist before the handler is built.
    data.texts = std::make_shared<TextStore>(strings_.texts);
    SheetHandler handler(strings_, style_kinds_, data);
    parse_part(archive_, part, handler);
    return data;
  }

 private:
  // Declared before `workbook_`, whose initializer reads from it: members are initialized in
  // declaration order.
  ZipArchive archive_;
  xlsx::WorkbookPart workbook_;
  bool loaded_ = false;
  std::vector<NumberStyle> style_kinds_;
  xlsx::SharedStrings strings_;
};

}  // namespace

// Opening reads just the workbook part and the relationships that lead to and from it; worksheets
// wait for read_sheet.
std::unique_ptr<Workbook> open_xlsx(const std::string& path) { return std::make_unique<XlsxWorkbook>(path); }

}  // namespace zelk::tabular
