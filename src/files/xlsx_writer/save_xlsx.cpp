// The workbook writer: header, rules, cells and widths written row by row
// (the writer streams rows to disk, into a file with no name), then the
// finished workbook made the target file's content in one replacing write.
// A save whose effects are withheld makes none of it: the table's cells are
// checked as the worksheet would take them and the target as the write
// would.
#include "files/xlsx_writer/save_xlsx.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/cell_styles.h"
#include "engine/values/text_hash.h"
#include "engine/values/value.h"
#include "files/replace_file/noted_outputs.h"
#include "files/replace_file/withheld_effects.h"
#include "files/serials/serials.h"
#include "files/workbench/workbench_file.h"
#include "files/xlsx_writer/conditional_formats.h"
#include "files/xlsx_writer/formats.h"
#include "files/xlsx_writer/limits.h"

namespace zelk::xlsx_writer {

namespace {

namespace fs = std::filesystem;
using values::Kind;
using values::Table;
using values::Value;

// A table row's line in the sheet: the header is line 1.
constexpr uint64_t kHeaderRows = 2;

// The temporary folder a workbook is built in: the first of TMPDIR, TMP,
// TEMP and TEMPDIR that is set and not empty, else /tmp.
std::string scratch_folder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = ::secure_getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

// A temporary folder that can't take the workbook's files, named: what is
// wrong is that folder, not the file saved.
std::string unusable_scratch(const std::string& folder, int error) {
  return fmt::format("the temporary folder {} a workbook is made in can't be used ({})", values::message_text(folder),
                     std::generic_category().message(error));
}

// Nothing when the temporary folder can take the workbook's files (a folder
// this process may add to), else why not. A save and a withheld one both
// look, first, so they refuse alike.
std::optional<std::string> look_at_scratch(const std::string& folder) {
  struct stat held {};
  if (::stat(folder.c_str(), &held) != 0) return unusable_scratch(folder, errno);
  if (!S_ISDIR(held.st_mode)) return unusable_scratch(folder, ENOTDIR);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return unusable_scratch(folder, errno);
  return std::nullopt;
}

// The file the workbook is built in before it is copied over the target: a
// file of the temporary folder that has no name (or loses it at once where
// the file system can't make one without), so nothing of it outlives the
// save or the process, even one killed in the middle. The writer reaches
// it by its descriptor's path, and puts its own temporary files in the
// temporary folder, each removed as soon as it is made.
class ScratchBook {
 public:
  explicit ScratchBook(std::string folder) : folder_(std::move(folder)) {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      // A file system without nameless files: a named one, unnamed at once.
      std::string pattern = (fs::path(folder_) / "zelk-xlsx-XXXXXX").string();
      fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ < 0) {
        error_ = unusable_scratch(folder_, errno);
        return;
      }
      ::unlink(pattern.c_str());
    }
    path_ = fmt::format("/proc/self/fd/{}", fd_);
  }
  ~ScratchBook() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScratchBook(const ScratchBook&) = delete;
  ScratchBook& operator=(const ScratchBook&) = delete;

  // Empty when no file could be made: error() says why.
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // The temporary folder, for the writer's own temporary files.
  std::string& folder() { return folder_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string folder_;
  std::string error_;
};

// Characters (code points) of UTF-8 text.
size_t char_count(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string error_text(lxw_error error) { return lxw_strerror(error); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether the character at `at` is one a workbook cell holds as "_xHHHH_",
// its XML holding no such character: a control other than tab and line
// feed (a carriage return too, which XML reads as a line feed), U+FFFE and
// U+FFFF.
bool spelled_at(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20) return c != '\t' && c != '\n';
  return c == 0xEF && text.size() - at > 2 && text[at + 1] == '\xBF' && (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
}

// Whether the underscore at `at` begins "_xHHHH_" in the cell as written,
// which readers would take for a spelled character: four hex digits after
// its "x", then an underscore, or a character spelled with one first.
bool begins_spelling(std::string_view text, size_t at) {
  if (text.size() - at < 7 || text[at + 1] != 'x') return false;
  for (size_t k = at + 2; k < at + 6; ++k)
    if (!is_hex_digit(text[k])) return false;
  return text[at + 6] == '_' || spelled_at(text, at + 6);
}

// The bytes that may start what cell_text rewrites: NUL, "_" and the lead
// byte of U+FFFE and U+FFFF, and with `controls` every control it spells.
template <bool controls>
constexpr std::array<bool, 256> kMaybeRewritten = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = c == 0 || (controls && c != '\t' && c != '\n');
  table['_'] = true;
  table[0xEF] = true;
  return table;
}();

// A text as a workbook cell holds it, in `out`: NUL, which would end the
// text the writer is handed, U+FFFE and U+FFFF as "_xHHHH_", and the
// underscore of what would read as such a spelling as "_x005F_", so that
// it reads back as written. The other controls XML can't hold the writer
// spells so itself, counting each as the one character it is; with
// `controls` they are spelled here too.
template <bool controls = false>
void cell_text(std::string_view text, std::string& out) {
  const auto first = std::find_if(text.begin(), text.end(),
                                  [](char c) { return kMaybeRewritten<controls>[static_cast<unsigned char>(c)]; });
  out.assign(text.begin(), first);
  size_t copied = out.size();  // the bytes before this are in `out`
  for (size_t i = copied; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kMaybeRewritten<controls>[c]) continue;
    if (!(c == '_' ? begins_spelling(text, i) : c != 0xEF || spelled_at(text, i))) continue;
    out.append(text, copied, i - copied);
    if (c == 0xEF) {
      out += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
      i += 2;
    } else {
      fmt::format_to(std::back_inserter(out), "_x{:04X}_", c);
    }
    copied = i + 1;
  }
  out.append(text, copied);
}

// Writes a text cell: `own` the text, `spelled` it as cell_text writes it.
// The writer refuses a text of more characters than a cell holds, counting
// what it is handed; a text within the limit whose spelling is not (NULs,
// noncharacters, underscores spelled out) is handed to it in a short stand-in,
// its spelling then put in the stand-in's place in the row the writer keeps
// until the next one.
lxw_error write_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, std::string_view own,
                     const std::string& spelled, lxw_format* format) {
  // A text of no more bytes than the limit has no more characters.
  if (spelled.size() <= kMaxCellTextChars || char_count(spelled) <= kMaxCellTextChars)
    return worksheet_write_string(sheet, row, col, spelled.c_str(), format);
  if (char_count(own) > kMaxCellTextChars) return LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
  if (const lxw_error e = worksheet_write_string(sheet, row, col, "_", format)) return e;
  // Only a streamed sheet keeps its row so; a sheet only checked is never
  // saved, and has taken the stand-in.
  if (!sheet->optimize) return LXW_NO_ERROR;
  // The writer keeps the row's cells as it spelled them, controls too.
  std::string whole;
  cell_text<true>(own, whole);
  lxw_cell* cell = sheet->array[col];
  char* copy = static_cast<char*>(std::malloc(whole.size() + 1));
  if (cell == nullptr || copy == nullptr) {
    std::free(copy);
    return LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  std::memcpy(copy, whole.c_str(), whole.size() + 1);
  std::free(cell->u.string);
  cell->u.string = copy;
  return LXW_NO_ERROR;
}

// What a refusal calls the file a workbook save writes.
constexpr std::string_view kWorkbookKind = "workbook";

// The largest whole number every double holds, and with it every smaller.
constexpr int64_t kExactDoubleInt = int64_t{1} << 53;
// Decimal digits every double keeps: a decimal of at most this many
// significant digits is read back from its nearest double unchanged (the
// writer prints 16 digits, the reader takes the shortest that read back).
constexpr values::u128 kExactDoubleMantissa = 1'000'000'000'000'000;  // 10^15
constexpr int64_t kNanosPerMilli = 1'000'000;

bool within_double(int64_t n) { return n >= -kExactDoubleInt && n <= kExactDoubleInt; }
bool within_double(const values::Decimal& d) {
  // Trailing zeros count for nothing: only a long mantissa is normalised.
  return d.mantissa() < kExactDoubleMantissa || d.normalize().mantissa() < kExactDoubleMantissa;
}

// A length in days as the workbook holds it: libxlsxwriter writes 16
// significant digits. Below a million days they keep ten places, far finer
// than the millisecond a load reads back, so the double itself stands for
// them.
double as_written(double days) {
  if (std::fabs(days) < 1e6) return days;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.16G", days);
  return std::strtod(digits, nullptr);
}

// A time of day a serial holds as a load reads it back: to the
// millisecond, outside a leap second.
bool whole_millis(uint32_t nanos) { return nanos % kNanosPerMilli == 0 && nanos < 1'000'000'000; }

// A date or date-time a serial can't hold, which is written as its text.
bool outside_serials(const Value& v) {
  if (v.is(Kind::Date)) return !serials::holds(v.as_date());
  if (v.is(Kind::DateTime)) return !serials::holds(v.as_datetime().date);
  return false;
}

// The first cell of a column written as text for want of a serial.
struct TextDay {
  uint64_t row = 0;  // the table row
  std::string text;
  bool datetime = false;
};

// Where the table's cells go: the worksheet, in a save.
struct SheetCells {
  static constexpr bool kMeasures = true;  // widths from every cell's text
  lxw_worksheet* sheet;
  lxw_error number(lxw_row_t r, lxw_col_t c, double x, lxw_format* f) { return worksheet_write_number(sheet, r, c, x, f); }
  lxw_error boolean(lxw_row_t r, lxw_col_t c, bool b, lxw_format* f) { return worksheet_write_boolean(sheet, r, c, b, f); }
  lxw_error text(lxw_row_t r, lxw_col_t c, std::string_view own, const std::string& spelled, lxw_format* f) {
    return write_text(sheet, r, c, own, spelled, f);
  }
  lxw_error blank(lxw_row_t r, lxw_col_t c, lxw_format* f) { return worksheet_write_blank(sheet, r, c, f); }
};

// Nowhere, in a save whose effects are withheld: each cell is refused as
// the worksheet's own writes refuse it, and nothing is kept. The worksheet
// takes any cell within its rows and columns and a text of at most
// kMaxCellTextChars characters of its own, and skips, before either check,
// a blank cell (an empty text too) that has no format. Widths, which
// refuse nothing, are not measured.
struct CheckedCells {
  static constexpr bool kMeasures = false;
  static lxw_error place(lxw_row_t r, lxw_col_t c) {
    return r >= LXW_ROW_MAX || c >= LXW_COL_MAX ? LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE : LXW_NO_ERROR;
  }
  lxw_error number(lxw_row_t r, lxw_col_t c, double, lxw_format*) { return place(r, c); }
  lxw_error boolean(lxw_row_t r, lxw_col_t c, bool, lxw_format*) { return place(r, c); }
  lxw_error blank(lxw_row_t r, lxw_col_t c, lxw_format* f) { return f == nullptr ? LXW_NO_ERROR : place(r, c); }
  lxw_error text(lxw_row_t r, lxw_col_t c, std::string_view own, const std::string&, lxw_format* f) {
    if (own.empty()) return blank(r, c, f);
    if (const lxw_error e = place(r, c)) return e;
    return own.size() > kMaxCellTextChars && char_count(own) > kMaxCellTextChars ? LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED
                                                                                 : LXW_NO_ERROR;
  }
};

// Writes one value with its format; `scratch` is a reused buffer.
template <class Cells>
lxw_error write_value(Cells& cells, lxw_row_t row, lxw_col_t col, const Value& v, lxw_format* format,
                      std::string& scratch) {
  auto number = [&](double x) { return cells.number(row, col, x, format); };
  auto text = [&](std::string_view t) {
    cell_text(t, scratch);
    return cells.text(row, col, t, scratch, format);
  };
  // A value a number can't hold as a load reads it back is written as the
  // text a load reads as that value instead.
  auto as_text = [&] { return text(table_workbench::untyped_cell_text(v, kWorkbookKind)); };
  switch (v.kind()) {
    case Kind::Number:
      if (v.is_int()) return within_double(v.as_int()) ? number(static_cast<double>(v.as_int())) : as_text();
      return within_double(v.as_decimal()) ? number(v.as_decimal().to_f64()) : as_text();
    case Kind::Bool: return cells.boolean(row, col, v.as_bool(), format);
    case Kind::Text: return text(v.as_text());
    case Kind::Date: return number(serials::date_serial(v.as_date()));
    case Kind::DateTime:
      if (!whole_millis(v.as_datetime().time.nanos())) return as_text();
      return number(serials::datetime_serial(v.as_datetime()));
    case Kind::Time:
      if (!whole_millis(v.as_time().nanos())) return as_text();
      return number(serials::time_serial(v.as_time()));
    case Kind::Duration: {
      // Its days only when a load reads them, as written, back as this
      // very duration.
      const values::Duration& d = v.as_duration();
      if (auto days = serials::duration_days(d)) {
        const std::optional<values::Duration> back = serials::duration_of_days(as_written(*days));
        if (back && *back == d) return number(*days);
      }
      return as_text();
    }
    case Kind::Quantity:
      return within_double(v.as_quantity().value) ? number(v.as_quantity().value.to_f64()) : as_text();
    case Kind::Blank:
      if (format == nullptr) return LXW_NO_ERROR;
      return cells.blank(row, col, format);
    default:
      // A character, container number, complex number, bit string, blob or
      // colour is written as its cell text (table_workbench::untyped_holds);
      // a kind none holds is refused before its cell is written.
      return as_text();
  }
}

// A value's display text: a text's own, else made in `scratch`.
std::string_view display_text(const Value& v, std::string& scratch) {
  if (v.is_text()) return v.as_text();
  scratch.clear();
  values::append_result(scratch, v);
  return scratch;
}

// What a workbook holds, for a run whose outputs are noted, told by what
// goes into it rather than by its bytes, which carry the time it was made:
// each column's name and type, each cell's kind, display text (the width
// and the number or text written follow from it), number format and
// colours, then the rules, each mixed into one word as it comes. A row test
// (a highlight's) is code, not a value, so a workbook with one is told by
// nothing.
class BookContent {
 public:
  // Out of line: the loops over the header and the cells stay as small as
  // a save that notes nothing needs.
  [[gnu::noinline]] void column(const std::string& name, const values::Type& type) {
    field(name);
    field(type.to_string());
  }
  [[gnu::noinline]] void cell(Kind kind, uint32_t number_format, const std::optional<CellColors>& colors,
                              std::string_view shown) {
    mix(static_cast<uint64_t>(kind) << 32 | number_format);
    mix(colors ? packed(colors->fill) << 32 | packed(colors->font) : 0);
    field(shown);
  }
  std::optional<uint64_t> told(const values::Rules& rules) {
    mix(rules.size());
    for (const values::Rule& rule : rules.items) {
      if (std::holds_alternative<values::Highlight>(rule.kind)) return std::nullopt;
      mix(rule.kind.index());
      mix(rule.column.has_value());
      field(rule.column.value_or(""));
      mix(rule.renames.size());
      for (const auto& [from, to] : rule.renames) {
        field(from);
        field(to);
      }
      if (const auto* scale = std::get_if<values::Scale>(&rule.kind)) {
        mix(scale->stops.size());
        for (const values::Color& stop : scale->stops) mix(packed(stop));
      }
      if (const auto* bars = std::get_if<values::Bars>(&rule.kind)) mix(packed(bars->color));
    }
    return state_;
  }

 private:
  static constexpr uint64_t kMix = 0xe7037ed1a0b428dbULL;
  void mix(uint64_t word) { state_ = values::text_hash_detail::fold_multiply(state_ ^ word, kMix); }
  // A text by its hash, which counts its length.
  void field(std::string_view bytes) { mix(values::text_bytes_hash(bytes)); }
  static uint64_t packed(const values::Color& c) {
    return uint64_t{1} << 32 | uint64_t{c.r} << 24 | uint64_t{c.g} << 16 | uint64_t{c.b} << 8 | c.a;
  }

  uint64_t state_ = 0xa0761d6478bd642fULL;
};

// Copies the finished workbook, from the start of the file open as `fd`,
// into the sink a buffer at a time; throws std::system_error with the file
// system's text.
void copy_into(int fd, file_bridge::FileSink& sink) {
  std::string& out = sink.text();
  char buffer[1 << 14];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    at += n;
    out.append(buffer, static_cast<size_t>(n));
    sink.boundary();
  }
}

// Header, rules, cells and widths; nothing or the writer's error text.
// The header, rules and widths go to `sheet`, the cells to `cells`, and
// what they hold to `content` when it is asked for. `text_days` gets, per
// column, the first date written as text.
template <class Cells>
std::optional<std::string> fill_sheet(lxw_workbook* book, lxw_worksheet* sheet, Cells& cells, const Table& table,
                                      std::vector<std::optional<TextDay>>& text_days, BookContent* content) {
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  std::vector<size_t> widths(table.schema.size());
  for (size_t k = 0; k < table.schema.size(); ++k) {
    const std::string& name = table.schema[k].first;
    std::string written;
    cell_text(name, written);
    if (lxw_error e = write_text(sheet, 0, static_cast<lxw_col_t>(k), name, written, bold)) return error_text(e);
    widths[k] = char_count(name);
    if (content) content->column(name, table.schema[k].second);
  }
  worksheet_freeze_panes(sheet, 1, 0);

  const size_t columns = std::min(table.schema.size(), table.columns.size());
  const uint64_t rows = table.row_count();
  std::vector<std::vector<values::CellStyle>> fixed;
  if (columns > 0 && rows > 0 && !table.rules.empty()) {
    KeptRules kept = add_conditional_formats(book, sheet, table, static_cast<uint32_t>(rows));
    if (auto* error = std::get_if<std::string>(&kept)) return std::move(*error);
    auto& rules = std::get<values::Rules>(kept);
    if (!rules.empty()) {
      Table painted = table;
      painted.rules = std::move(rules);
      fixed = values::cell_styles(painted);
    }
  }

  NumberFormats numbers;
  std::vector<uint32_t> column_formats(columns);
  for (size_t k = 0; k < columns; ++k) {
    if (auto format = column_number_format(table.schema[k].second)) column_formats[k] = numbers.id(*format);
  }
  CellFormats formats(book, numbers);
  text_days.assign(columns, std::nullopt);
  std::string scratch;
  // Puts cell (r, k) into `into`: nothing or why it is refused, a text
  // naming the cell by its column and its row in the sheet. A cell only
  // looked at ahead (not `written`) is not measured, noted or told.
  const auto put = [&](auto& into, uint64_t r, size_t k, bool written) -> std::optional<std::string> {
    const auto& column = table.columns[k];
    if (r >= column.size()) return std::nullopt;
    const auto row = static_cast<lxw_row_t>(r + 1);
    // One cell at a time: a compact column makes no cells for the save.
    const Value v = column.value_at(r);
    const auto refused = [&](std::string_view why) {
      return table_workbench::refused_cell(table.schema[k].first, r, why).text;
    };
    if (!table_workbench::untyped_holds(v.kind())) return refused(*table_workbench::untyped_refusal(v, kWorkbookKind));
    uint32_t number_format = column_formats[k];
    if (v.is(Kind::Quantity) && v.as_quantity().unit.kind == values::Unit::Kind::Money)
      number_format = numbers.money(v.as_quantity().unit.code);
    std::optional<CellColors> colors;
    if (v.is(Kind::Color)) {
      // A colour shows itself: its cell is filled with it.
      colors = CellColors{v.as_color(), values::Color::readable_text(v.as_color())};
    } else if (!fixed.empty() && fixed[k][r].fill) {
      colors = CellColors{*fixed[k][r].fill, *fixed[k][r].text_or_readable()};
    }
    lxw_format* format = formats.get(number_format, colors);
    if (outside_serials(v)) {
      // Its ISO text, which loading reads back as the same day; a serial
      // would come back a number.
      scratch.clear();
      values::append_result(scratch, v);
      if (lxw_error e = into.text(row, static_cast<lxw_col_t>(k), scratch, scratch, format)) return refused(error_text(e));
      if (written && !text_days[k]) text_days[k] = TextDay{r, scratch, v.is(Kind::DateTime)};
    } else if (lxw_error e = write_value(into, row, static_cast<lxw_col_t>(k), v, format, scratch)) {
      return refused(error_text(e));
    }
    if (written && (Cells::kMeasures || content)) {
      const std::string_view shown = display_text(v, scratch);
      if constexpr (Cells::kMeasures) widths[k] = std::max(widths[k], char_count(shown));
      if (content) content->cell(v.kind(), number_format, colors, shown);
    }
    return std::nullopt;
  };
  // A table of more rows than the sheet has below its header is refused
  // before any row is written, at the first cell of those rows the sheet
  // would take (it skips an empty cell without a format, so rows of those
  // are no reason to refuse).
  if (rows >= LXW_ROW_MAX) {
    CheckedCells checked;
    for (uint64_t r = LXW_ROW_MAX - 1; r < rows; ++r)
      for (size_t k = 0; k < columns; ++k)
        if (auto refusal = put(checked, r, k, false)) return refusal;
  }
  for (uint64_t r = 0; r < rows; ++r)
    for (size_t k = 0; k < columns; ++k)
      if (auto refusal = put(cells, r, k, true)) return refusal;
  // Columns without values still get their header's width.
  for (size_t k = 0; k < widths.size(); ++k) {
    const double width = static_cast<double>(std::min(widths[k], kMaxColumnChars) + kColumnPaddingChars);
    const auto col = static_cast<lxw_col_t>(k);
    if (lxw_error e = worksheet_set_column(sheet, col, col, width, nullptr)) return error_text(e);
  }
  return std::nullopt;
}

// The workbook's text-day warnings, once the save has succeeded.
void warn_text_days(const Table& table, const fs::path& path, const std::vector<std::optional<TextDay>>& text_days) {
  for (size_t k = 0; k < text_days.size(); ++k) {
    if (!text_days[k]) continue;
    const char* kind = text_days[k]->datetime ? "date-times" : "dates";
    values::warn(fmt::format(
        "{}: column {} holds {} a workbook's serial numbers can't hold (they run from 1900-01-01 to 9999-12-31), the "
        "first in row {}: {}. Such cells are written as their text instead.",
        values::message_text(path.string()), values::debug_quoted(table.schema[k].first), kind,
        text_days[k]->row + kHeaderRows, text_days[k]->text));
  }
}

// What the workbook holds, told to the sink of its write where asked.
void tell_content(file_bridge::FileSink& sink, const Table& table, BookContent* content) {
  if (sink.notes_content()) sink.tell_content(content ? content->told(table.rules) : std::nullopt);
}

struct FreeWorkbook {
  void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
};

// A withheld save: the table checked as the save would write it, then the
// target as the write would meet it, with nothing made. The workbook is
// kept in memory (not streamed, so it needs no temporary file) and never
// closed, which is when it would be written; it holds the header, formats
// and rules, which the worksheet checks itself, while the cells go through
// CheckedCells.
std::optional<std::string> check_xlsx(const Table& table, const fs::path& path, const file_bridge::FileWriter& writer,
                                      std::vector<std::optional<TextDay>>& text_days, BookContent* content) {
  lxw_workbook_options options{};
  const std::string name = path.string();
  const std::unique_ptr<lxw_workbook, FreeWorkbook> book(workbook_new_opt(name.c_str(), &options));
  if (book == nullptr) return error_text(LXW_ERROR_MEMORY_MALLOC_FAILED);
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
  if (sheet == nullptr) return error_text(LXW_ERROR_MEMORY_MALLOC_FAILED);
  CheckedCells cells;
  if (auto failure = fill_sheet(book.get(), sheet, cells, table, text_days, content)) return failure;
  try {
    // Looked at and noted as written, but nothing is made.
    file_bridge::replace_file_with(path, [&](file_bridge::FileSink& sink) { tell_content(sink, table, content); },
                                   writer);
  } catch (const std::system_error& e) {
    return e.what();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> save_xlsx(const Table& table, const fs::path& path, const file_bridge::FileWriter& writer) {
  std::vector<std::optional<TextDay>> text_days;
  std::optional<BookContent> content;
  if (file_bridge::NotedOutputs::current() != nullptr) content.emplace();
  BookContent* noted = content ? &*content : nullptr;
  std::string folder = scratch_folder();
  if (auto refusal = look_at_scratch(folder)) return refusal;
  if (file_bridge::WithheldEffects::current() != nullptr) {
    if (auto failure = check_xlsx(table, path, writer, text_days, noted)) return failure;
    warn_text_days(table, path, text_days);
    return std::nullopt;
  }
  ScratchBook scratch(std::move(folder));
  if (scratch.path().empty()) return scratch.error();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = scratch.folder().data();
  lxw_workbook* book = workbook_new_opt(scratch.path().c_str(), &options);
  if (book == nullptr) return error_text(LXW_ERROR_MEMORY_MALLOC_FAILED);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  std::optional<std::string> failure;
  if (sheet == nullptr) {
    failure = error_text(LXW_ERROR_MEMORY_MALLOC_FAILED);
  } else {
    SheetCells cells{sheet};
    failure = fill_sheet(book, sheet, cells, table, text_days, noted);
  }
  // Closing writes the workbook and frees it; after a failure what it wrote
  // goes with the scratch file.
  const lxw_error closed = workbook_close(book);
  if (failure) return failure;
  if (closed != LXW_NO_ERROR) return error_text(closed);

  try {
    file_bridge::replace_file_with(
        path,
        [&](file_bridge::FileSink& sink) {
          tell_content(sink, table, noted);
          copy_into(scratch.fd(), sink);
        },
        writer);
  } catch (const std::system_error& e) {
    return e.what();
  }
  warn_text_days(table, path, text_days);
  return std::nullopt;
}

}  // namespace zelk::xlsx_writer
