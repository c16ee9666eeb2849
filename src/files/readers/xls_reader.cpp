// The xls reader: the "Workbook" stream of a compound file, read as BIFF8
// records. The globals at the stream's start give the sheets (name and
// offset of each sheet's records), the shared strings, the cell formats and
// the date system; a sheet's records give its cells.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "engine/runtime/run_budget.h"
#include "files/readers/biff_records.h"
#include "files/readers/cell_order.h"
#include "files/readers/compound_file.h"
#include "files/readers/file_bytes.h"
#include "files/readers/number_format.h"
#include "files/readers/limits.h"
#include "files/readers/little_endian.h"
#include "files/readers/xls_reader.h"

namespace zelk::tabular {

namespace {

// Record types read; every other record is skipped.
enum : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kBlank = 0x0201,
  kMulBlank = 0x00BE,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kChartSubstream = 0x0020;
constexpr std::uint8_t kModuleSheet = 6;

[[noreturn]] void fail(std::string text) { throw WorkbookError{std::move(text)}; }

void require_size(const BiffRecord& record, std::size_t size) {
  if (record.data.size() < size) fail("an xls record is truncated");
}

// The records of one cell or a run of cells. A formula's STRING record may
// only follow its FORMULA record after records that are none of these.
bool is_cell_record(std::uint16_t type) {
  switch (type) {
    case kFormula: case kMulRk: case kRString: case kLabelSst: case kNumber: case kLabel:
    case kBoolErr: case kBlank: case kMulBlank: case kRk:
      return true;
    default:
      return false;
  }
}

struct SheetEntry {
  std::string name;
  std::uint32_t offset = 0;
};

class XlsWorkbook final : public Workbook {
 public:
  explicit XlsWorkbook(std::string_view bytes);
  std::vector<std::string> sheet_names() const override;
  SheetData read_sheet(std::size_t index) override;

 private:
  void read_globals();
  void read_shared_strings(BiffStream& stream, const BiffRecord& sst);
  NumberStyle number_kind_of(std::uint16_t xf) const {
    return xf < xf_kinds_.size() ? xf_kinds_[xf] : NumberStyle{};
  }
  void add_number(SheetData& sheet, std::uint32_t row, std::uint32_t col, std::uint16_t xf, double value) const;

  std::string stream_;
  std::vector<SheetEntry> sheets_;
  // The shared strings: their texts, and each item's number among them.
  std::shared_ptr<const TextStore> strings_ = std::make_shared<const TextStore>();
  std::vector<std::uint32_t> string_numbers_;
  std::vector<NumberStyle> xf_kinds_;  // of a number styled with each XF record
  bool date1904_ = false;
};

XlsWorkbook::XlsWorkbook(std::string_view bytes) {
  {
    const CompoundFile file(bytes);
    std::optional<std::string> stream = file.read_stream("Workbook");
    if (!stream) {
      if (file.read_stream("Book")) fail("the xls workbook is older than BIFF8 and can't be read");
      fail("the compound file holds no workbook");
    }
    stream_ = std::move(*stream);
  }
  read_globals();
}

void XlsWorkbook::read_globals() {
  BiffStream stream(stream_);
  BiffRecord record;
  if (!stream.next(record) || record.type != kBof || record.data.size() < 2) {
    fail("the xls workbook stream has no start record");
  }
  if (le_u16(record.data, 0) != kBiff8) fail("the xls workbook is older than BIFF8 and can't be read");

  NumberFormats formats;
  std::vector<std::uint16_t> xf_formats;
  while (stream.next(record) && record.type != kEof) {
    switch (record.type) {
      case kFilePass:
        fail("the xls workbook is password-protected");
      case kDateMode:
        require_size(record, 2);
        date1904_ = le_u16(record.data, 0) != 0;
        break;
      case kBoundSheet: {
        require_size(record, 6);
        if (le_u8(record.data, 5) == kModuleSheet) break;
        ContinuedReader name({record.data.substr(6)});
        sheets_.push_back({name.unicode_string(1), le_u32(record.data, 0)});
        break;
      }
      case kFormat: {
        require_size(record, 2);
        std::vector<std::string_view> segments{record.data.substr(2)};
        stream.take_continues(segments);
        ContinuedReader code(std::move(segments));
        formats.define(le_u16(record.data, 0), code.unicode_string(2));
        break;
      }
      case kXf:
        require_size(record, 4);
        xf_formats.push_back(le_u16(record.data, 2));
        break;
      case kSst:
        read_shared_strings(stream, record);
        break;
      default:
        break;
    }
  }
  xf_kinds_.reserve(xf_formats.size());
  for (std::uint16_t format : xf_formats) xf_kinds_.push_back(formats.kind(format));
}

void XlsWorkbook::read_shared_strings(BiffStream& stream, const BiffRecord& sst) {
  require_size(sst, 8);
  std::vector<std::string_view> segments{sst.data.substr(8)};
  stream.take_continues(segments);
  ContinuedReader reader(std::move(segments));
  const std::uint32_t count = le_u32(sst.data, 4);
  // A string takes three bytes at least: never trust the count further.
  string_numbers_.reserve(std::min<std::uint64_t>({count, reader.remaining() / 3, kMaxSheetCells}));
  TextStore texts;
  for (std::uint32_t i = 0; i < count && !reader.at_end(); ++i) {
    // No sheet can refer to more items than it holds cells.
    if (string_numbers_.size() >= kMaxSheetCells)
      fail(fmt::format("the shared strings hold more than {} items", kMaxSheetCells));
    string_numbers_.push_back(texts.add(reader.unicode_string(2)));
  }
  strings_ = std::make_shared<const TextStore>(std::move(texts));
}

std::vector<std::string> XlsWorkbook::sheet_names() const {
  std::vector<std::string> names;
  names.reserve(sheets_.size());
  for (const SheetEntry& sheet : sheets_) names.push_back(sheet.name);
  return names;
}

SheetCell& add_cell(SheetData& sheet, std::uint32_t row, std::uint32_t col, SheetCellKind kind) {
  if (col >= kMaxSheetColumns) fail("an xls cell lies outside the sheet");
  if (sheet.cells.size() >= kMaxSheetCells) fail(fmt::format("the sheet holds more than {} cells", kMaxSheetCells));
  SheetCell& cell = sheet.cells.emplace_back();
  cell.row = row;
  cell.col = col;
  cell.kind = kind;
  return cell;
}

void XlsWorkbook::add_number(SheetData& sheet, std::uint32_t row, std::uint32_t col, std::uint16_t xf,
                             double value) const {
  const NumberStyle style = number_kind_of(xf);
  SheetCell& cell = add_cell(sheet, row, col, style.kind);
  cell.number = value;
  cell.code = style.code;
}

SheetData XlsWorkbook::read_sheet(std::size_t index) {
  if (index >= sheets_.size()) fail(fmt::format("the workbook has no sheet {}", index + 1));
  BiffStream stream(stream_);
  if (sheets_[index].offset >= stream.size()) fail("an xls sheet lies past the end of the workbook");
  stream.seek(sheets_[index].offset);
  BiffRecord record;
  if (!stream.next(record) || record.type != kBof) fail("an xls sheet has no start record");

  SheetData sheet;
  sheet.date1904 = date1904_;
  sheet.texts = std::make_shared<TextStore>(strings_);
  TextInterner texts(*sheet.texts);
  // The sheet's records run to the next sheet's; a cell record takes 14
  // bytes or more but for MULRK's six bytes a cell.
  const std::uint32_t start = sheets_[index].offset;
  std::size_t extent = stream.size() - start;
  for (const SheetEntry& other : sheets_) {
    if (other.offset > start) extent = std::min<std::size_t>(extent, other.offset - start);
  }
  sheet.cells.reserve(std::min(extent / 14, kMaxReservedCells));
  // A chart sheet keeps its series' values in cell records of its own;
  // they are no cells of a sheet.
  if (record.data.size() >= 4 && le_u16(record.data, 2) == kChartSubstream) return sheet;
  // Embedded charts nest their own start and end records inside a sheet and
  // hold numbers and labels of their own: only depth 1 is the sheet's.
  int depth = 1;
  // A formula's text result comes in the STRING record after it.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> text_formula;
  for (std::size_t records = 0; depth > 0 && stream.next(record); ++records) {
    if (records % kPollRows == 0) eval::RunBudget::poll_here();
    if (record.type == kBof) {
      ++depth;
      continue;
    }
    if (record.type == kEof) {
      --depth;
      continue;
    }
    if (depth != 1) continue;
    if (is_cell_record(record.type)) text_formula.reset();
    const std::string_view d = record.data;
    switch (record.type) {
      case kNumber:
        require_size(record, 14);
        add_number(sheet, le_u16(d, 0), le_u16(d, 2), le_u16(d, 4), le_f64(d, 6));
        break;
      case kRk:
        require_size(record, 10);
        add_number(sheet, le_u16(d, 0), le_u16(d, 2), le_u16(d, 4), rk_number(le_u32(d, 6)));
        break;
      case kMulRk: {
        // Row, first column, then (format, RK) pairs, then the last column.
        require_size(record, 6);
        const std::uint16_t row = le_u16(d, 0);
        const std::uint16_t first = le_u16(d, 2);
        const std::size_t count = (d.size() - 6) / 6;
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t at = 4 + 6 * i;
          add_number(sheet, row, first + static_cast<std::uint32_t>(i), le_u16(d, at), rk_number(le_u32(d, at + 2)));
        }
        break;
      }
      case kLabelSst: {
        require_size(record, 10);
        const std::uint32_t string = le_u32(d, 6);
        if (string >= string_numbers_.size()) fail("an xls cell refers to a shared string that doesn't exist");
        add_cell(sheet, le_u16(d, 0), le_u16(d, 2), SheetCellKind::Text).text = string_numbers_[string];
        break;
      }
      case kLabel:
      case kRString: {
        require_size(record, 6);
        std::vector<std::string_view> segments{d.substr(6)};
        stream.take_continues(segments);
        ContinuedReader text(std::move(segments));
        add_cell(sheet, le_u16(d, 0), le_u16(d, 2), SheetCellKind::Text).text = texts.number(text.unicode_string(2));
        break;
      }
      case kBoolErr: {
        require_size(record, 8);
        const bool error = le_u8(d, 7) != 0;
        SheetCell& cell =
            add_cell(sheet, le_u16(d, 0), le_u16(d, 2), error ? SheetCellKind::Error : SheetCellKind::Boolean);
        cell.boolean = !error && le_u8(d, 6) != 0;
        break;
      }
      case kFormula: {
        require_size(record, 14);
        const std::uint16_t row = le_u16(d, 0);
        const std::uint16_t col = le_u16(d, 2);
        if (le_u16(d, 12) != 0xFFFF) {
          add_number(sheet, row, col, le_u16(d, 4), le_f64(d, 6));
          break;
        }
        switch (le_u8(d, 6)) {
          case 0: text_formula.emplace(row, col); break;
          case 1: add_cell(sheet, row, col, SheetCellKind::Boolean).boolean = le_u8(d, 8) != 0; break;
          case 2: add_cell(sheet, row, col, SheetCellKind::Error); break;
          case 3: add_cell(sheet, row, col, SheetCellKind::Text).text = 0; break;
          default: break;
        }
        break;
      }
      case kString: {
        if (!text_formula) break;
        std::vector<std::string_view> segments{d};
        stream.take_continues(segments);
        ContinuedReader text(std::move(segments));
        add_cell(sheet, text_formula->first, text_formula->second, SheetCellKind::Text).text =
            texts.number(text.unicode_string(2));
        text_formula.reset();
        break;
      }
      default:
        break;
    }
  }
  sort_cells(sheet.cells);
  return sheet;
}

}  // namespace

std::unique_ptr<Workbook> open_xls_bytes(std::string bytes) { return std::make_unique<XlsWorkbook>(bytes); }

std::unique_ptr<Workbook> open_xls(const std::string& path) {
  // Only a regular file is opened (a folder has no bytes, and a pipe would
  // make the read wait), looked at by its size first and by its header
  // next: a file too large to hold, or one that is no compound file, is
  // refused having read at most the header, however large it is.
  const FileBytes bytes = read_workbook_bytes(
      path, [](std::string_view head) { CompoundFile::check_header(head); }, CompoundFile::kHeaderBytes);
  return std::make_unique<XlsWorkbook>(bytes.view());
}

}  // namespace zelk::tabular
