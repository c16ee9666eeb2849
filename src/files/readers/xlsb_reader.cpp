// The xlsb reader: BIFF12 records in the parts of a zip archive. The
// workbook part names the sheets and the date system, its relationships give
// each sheet's part, the shared-strings part the texts cells refer to, and
// the styles part the number format of each cell style.
#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "files/readers/cell_order.h"
#include "files/readers/number_format.h"
#include "files/readers/limits.h"
#include "files/readers/little_endian.h"
#include "files/readers/xlsb_parts.h"
#include "files/readers/xlsb_reader.h"

namespace zelk::tabular {

namespace {

// Record types read; every other record is skipped.
enum : std::uint32_t {
  kRowHeader = 0,
  kCellBlank = 1,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellText = 6,
  kCellSharedText = 7,
  kFormulaText = 8,
  kFormulaNumber = 9,
  kFormulaBool = 10,
  kFormulaError = 11,
  kShortBlank = 12,
  kShortRk = 13,
  kShortError = 14,
  kShortBool = 15,
  kShortReal = 16,
  kShortText = 17,
  kShortSharedText = 18,
  kSharedStringItem = 19,
  kNumberFormat = 44,
  kCellStyle = 47,
  kWorkbookProperties = 153,
  kSheetEntry = 156,
  kBeginCellStyles = 617,
  kEndCellStyles = 618,
};

[[noreturn]] void fail(std::string text) { throw WorkbookError{std::move(text)}; }

// A text of one cell holds at most kMaxCellTextBytes, as in every workbook
// format: a record's 16 MiB of UTF-16 may come to half as much again in
// UTF-8. `what` names the text ("a shared string", "a cell's text").
void require_cell_text(const std::string& text, std::string_view what) {
  if (text.size() > kMaxCellTextBytes) fail(fmt::format("{} is longer than {} bytes", what, kMaxCellTextBytes));
}

void require_size(std::string_view data, std::size_t size) {
  if (data.size() < size) fail("an xlsb record is truncated");
}

// A relationship target resolved against the folder of the part it is from
// (`from_folder` ends with "/" or is empty), "." and ".." steps taken out.
std::string resolve_target(const std::string& from_folder, const std::string& target) {
  const std::string joined = !target.empty() && target.front() == '/' ? target : from_folder + target;
  std::vector<std::string_view> steps;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
  }
  std::string path;
  for (std::string_view step : steps) {
    if (!path.empty()) path += '/';
    path += step;
  }
  return path;
}

std::string folder_of(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

std::string rels_of(const std::string& part) {
  return folder_of(part) + "_rels/" + part.substr(folder_of(part).size()) + ".rels";
}

struct Relationship {
  std::string type;
  std::string target;
};

// The relationships of `part` by id; none when it has no relationships part.
std::unordered_map<std::string, Relationship> relationships(const XlsbArchive& archive, const std::string& part) {
  std::unordered_map<std::string, Relationship> out;
  const std::optional<std::string> xml = archive.read_text(rels_of(part), kMaxSmallPartBytes);
  if (!xml) return out;
  struct Context {
    std::unordered_map<std::string, Relationship>* out;
    std::string folder;
  } context{&out, folder_of(part)};
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &context);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    if (!std::string_view(name).ends_with("Relationship")) return;
    auto& c = *static_cast<Context*>(data);
    std::string id, type, target;
    for (const XML_Char** a = attributes; *a; a += 2) {
      const std::string_view key = a[0];
      if (key == "Id") id = a[1];
      if (key == "Type") type = a[1];
      if (key == "Target") target = a[1];
    }
    (*c.out)[id] = {std::move(type), resolve_target(c.folder, target)};
  });
  const bool parsed = XML_Parse(parser, xml->data(), static_cast<int>(xml->size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!parsed) fail("the relationships of " + part + " are damaged");
  return out;
}

struct SheetEntry {
  std::string name;
  std::string part;
};

class XlsbWorkbook final : public Workbook {
 public:
  explicit XlsbWorkbook(XlsbArchive archive);
  std::vector<std::string> sheet_names() const override;
  SheetData read_sheet(std::size_t index) override;

 private:
  void read_workbook(const std::string& part);
  void read_styles(const std::string& part);
  void read_shared_strings(const std::string& part);
  NumberStyle number_kind_of(std::uint32_t style) const {
    return style < style_kinds_.size() ? style_kinds_[style] : NumberStyle{};
  }

  XlsbArchive archive_;
  std::vector<SheetEntry> sheets_;
  // The shared strings: their texts, and each item's number among them.
  std::shared_ptr<const TextStore> strings_ = std::make_shared<const TextStore>();
  std::vector<std::uint32_t> string_numbers_;
  std::vector<NumberStyle> style_kinds_;  // of a number styled with each cell style
  bool date1904_ = false;
};

XlsbWorkbook::XlsbWorkbook(XlsbArchive archive) : archive_(std::move(archive)) {
  std::string workbook = "xl/workbook.bin";
  for (const auto& [id, rel] : relationships(archive_, "")) {
    if (rel.type.ends_with("/officeDocument")) workbook = rel.target;
  }
  // An xlsx workbook given an xlsb name has its workbook part in XML.
  if (!workbook.ends_with(".bin")) fail("not an xlsb workbook (its workbook part is " + workbook + ")");
  if (!archive_.has(workbook)) fail("not an xlsb workbook (no workbook.bin)");
  read_workbook(workbook);
}

void XlsbWorkbook::read_workbook(const std::string& part) {
  const auto rels = relationships(archive_, part);
  XlsbRecords records(archive_, part);
  std::uint32_t type;
  std::string_view data;
  while (records.next(type, data)) {
    if (type == kWorkbookProperties) {
      require_size(data, 4);
      date1904_ = le_u32(data, 0) & 1;
    } else if (type == kSheetEntry) {
      // State, tab id, relationship id (none when its count is all ones), name.
      require_size(data, 12);
      std::string rel_id;
      std::size_t at = 8;
      if (le_u32(data, at) == 0xFFFFFFFF) {
        at += 4;
      } else {
        at = read_wide_string(data, at, rel_id);
      }
      SheetEntry& sheet = sheets_.emplace_back();
      read_wide_string(data, at, sheet.name);
      const auto rel = rels.find(rel_id);
      if (rel != rels.end()) sheet.part = rel->second.target;
    }
  }
  std::string styles = folder_of(part) + "styles.bin";
  std::string strings = folder_of(part) + "sharedStrings.bin";
  for (const auto& [id, rel] : rels) {
    if (rel.type.ends_with("/styles")) styles = rel.target;
    if (rel.type.ends_with("/sharedStrings")) strings = rel.target;
  }
  if (archive_.has(styles)) read_styles(styles);
  if (archive_.has(strings)) read_shared_strings(strings);
}

void XlsbWorkbook::read_styles(const std::string& part) {
  NumberFormats codes;
  std::vector<std::uint16_t> formats;
  XlsbRecords records(archive_, part);
  std::uint32_t type;
  std::string_view data;
  // Cell styles come between their begin and end records; the same record
  // type elsewhere describes named styles, which no cell refers to directly.
  bool in_cell_styles = false;
  while (records.next(type, data)) {
    if (type == kNumberFormat) {
      require_size(data, 2);
      std::string code;
      read_wide_string(data, 2, code);
      codes.define(le_u16(data, 0), std::move(code));
    } else if (type == kBeginCellStyles) {
      in_cell_styles = true;
    } else if (type == kEndCellStyles) {
      in_cell_styles = false;
    } else if (type == kCellStyle && in_cell_styles) {
      require_size(data, 4);
      formats.push_back(le_u16(data, 2));
    }
  }
  style_kinds_.reserve(formats.size());
  for (std::uint16_t format : formats) style_kinds_.push_back(codes.kind(format));
}

void XlsbWorkbook::read_shared_strings(const std::string& part) {
  XlsbRecords records(archive_, part);
  std::uint32_t type;
  std::string_view data;
  TextStore texts;
  std::string text;
  while (records.next(type, data)) {
    if (type != kSharedStringItem) continue;
    // No sheet can refer to more items than it holds cells.
    if (string_numbers_.size() >= kMaxSheetCells)
      fail(fmt::format("the shared strings hold more than {} items", kMaxSheetCells));
    // A flag byte (rich text, phonetic text), then the text; runs follow.
    require_size(data, 1);
    text.clear();
    read_wide_string(data, 1, text);
    require_cell_text(text, "a shared string");
    string_numbers_.push_back(texts.add(text));
  }
  strings_ = std::make_shared<const TextStore>(std::move(texts));
}

std::vector<std::string> XlsbWorkbook::sheet_names() const {
  std::vector<std::string> names;
  names.reserve(sheets_.size());
  for (const SheetEntry& sheet : sheets_) names.push_back(sheet.name);
  return names;
}

SheetData XlsbWorkbook::read_sheet(std::size_t index) {
  if (index >= sheets_.size()) fail("the workbook has no sheet " + std::to_string(index + 1));
  const SheetEntry& entry = sheets_[index];
  if (entry.part.empty() || !archive_.has(entry.part)) fail("the part of sheet " + entry.name + " is missing");
  SheetData sheet;
  sheet.date1904 = date1904_;
  sheet.texts = std::make_shared<TextStore>(strings_);
  TextInterner texts(*sheet.texts);
  std::string text;
  XlsbRecords records(archive_, entry.part);
  // A short cell record takes ten bytes or more.
  sheet.cells.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records.stated_size() / 10, kMaxReservedCells)));
  std::uint32_t type;
  std::string_view data;
  std::uint32_t row = 0;
  // A short cell record leaves out its column: it is the previous cell's plus one.
  std::int64_t previous_col = -1;
  while (records.next(type, data)) {
    if (type == kRowHeader) {
      require_size(data, 4);
      row = le_u32(data, 0);
      if (row >= kMaxSheetRows) fail("an xlsb cell lies outside the sheet");
      previous_col = -1;
      continue;
    }
    if (type > kShortSharedText) continue;
    const bool is_short = type >= kShortBlank;
    std::int64_t col;
    std::size_t at;  // where the value starts
    if (is_short) {
      require_size(data, 4);
      col = previous_col + 1;
      at = 4;
    } else {
      require_size(data, 8);
      col = le_u32(data, 0);
      at = 8;
    }
    if (col >= kMaxSheetColumns) fail("an xlsb cell lies outside the sheet");
    previous_col = col;
    const std::uint32_t style = le_u32(data, at - 4) & 0xFFFFFF;
    auto add = [&](SheetCellKind kind) -> SheetCell& {
      if (sheet.cells.size() >= kMaxSheetCells) {
        fail(fmt::format("the sheet holds more than {} cells", kMaxSheetCells));
      }
      SheetCell& cell = sheet.cells.emplace_back();
      cell.row = row;
      cell.col = static_cast<std::uint32_t>(col);
      cell.kind = kind;
      return cell;
    };
    auto add_number = [&](double value) {
      const NumberStyle shown = number_kind_of(style);
      SheetCell& cell = add(shown.kind);
      cell.number = value;
      cell.code = shown.code;
    };
    switch (type) {
      case kCellRk:
      case kShortRk:
        require_size(data, at + 4);
        add_number(rk_number(le_u32(data, at)));
        break;
      case kCellReal:
      case kShortReal:
      case kFormulaNumber:
        require_size(data, at + 8);
        add_number(le_f64(data, at));
        break;
      case kCellBool:
      case kShortBool:
      case kFormulaBool:
        require_size(data, at + 1);
        add(SheetCellKind::Boolean).boolean = data[at] != 0;
        break;
      case kCellError:
      case kShortError:
      case kFormulaError:
        add(SheetCellKind::Error);
        break;
      case kCellText:
      case kShortText:
      case kFormulaText:
        text.clear();
        read_wide_string(data, at, text);
        require_cell_text(text, "a cell's text");
        add(SheetCellKind::Text).text = texts.number(text);
        break;
      case kCellSharedText:
      case kShortSharedText: {
        require_size(data, at + 4);
        const std::uint32_t string = le_u32(data, at);
        if (string >= string_numbers_.size()) fail("an xlsb cell refers to a shared string that doesn't exist");
        add(SheetCellKind::Text).text = string_numbers_[string];
        break;
      }
      default:  // blank cells hold no value
        break;
    }
  }
  sort_cells(sheet.cells);
  return sheet;
}

}  // namespace

std::unique_ptr<Workbook> open_xlsb_bytes(std::string bytes) {
  return std::make_unique<XlsbWorkbook>(XlsbArchive::open_bytes(std::move(bytes)));
}

std::unique_ptr<Workbook> open_xlsb(const std::string& path) {
  return std::make_unique<XlsbWorkbook>(XlsbArchive::open_file(path));
}

}  // namespace zelk::tabular
