// Reading the small parts of an xlsx package: relationships, workbook, styles
// and shared strings, each streamed through expat.
#include "files/readers/xlsx_parts.h"

#include <charconv>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "files/readers/limits.h"
#include "files/readers/number_format.h"
#include "files/readers/readers.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/xml_stream.h"

namespace zelk::tabular::xlsx {
namespace {

// The result keeps its trailing slash and points into `part`: "xl/workbook.xml" gives "xl/", a
// name without a slash an empty view.
std::string_view folder_of(std::string_view part) {
  const auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

// A relationship target as a part name: absolute targets drop their "/",
// relative ones join the source's folder; "." and ".." segments are resolved.
std::string resolve(std::string_view folder, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder) + std::string(target);
  // The segments are views into `joined`, which has to stay unchanged until the path is put
  // together below. With folder "xl/worksheets/" and target "../sharedStrings.xml", the ".." takes
  // "worksheets" off again and the result is "xl/sharedStrings.xml".
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." with nothing left to take off is ignored, so no result climbs above the package
      // root.
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string out;
  for (auto segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

bool truthy(const char* value) {
  return value && (std::string_view(value) == "1" || std::string_view(value) == "true");
}

// None unless the whole value is decimal digits that fit 32 bits: "12x", "-1" and "" all give
// none, so callers treat a malformed attribute like a missing one.
std::optional<std::uint32_t> number_attribute(const char* value) {
  if (!value) return std::nullopt;
  std::string_view text(value);
  std::uint32_t out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

class RelationshipsHandler : public XmlHandler {
 public:
  RelationshipsHandler(std::string_view folder, std::vector<Relationship>& out) : folder_(folder), out_(out) {}
  void start(XmlName name, const XmlAttributes& attributes) override {
    if (name.local != "Relationship") return;
    const char* id = attributes.find("Id");
    const char* type = attributes.find("Type");
    const char* target = attributes.find("Target");
    const char* mode = attributes.find("TargetMode");
    // An external target lies outside the package, so it can't be resolved to a part name.
    if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
    std::string_view kind(type);
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole type is kept.
    kind = kind.substr(kind.rfind('/') + 1);
    out_.push_back({id, std::string(kind), resolve(folder_, target)});
  }
  void end(XmlName) override {}

 private:
  std::string_view folder_;
  std::vector<Relationship>& out_;
};

class WorkbookHandler : public XmlHandler {
 public:
  explicit WorkbookHandler(WorkbookPart& out) : out_(out) {}
  // Relationship ids, parallel to `out_.sheets`: entry i belongs to sheet i, "" when the sheet
  // gives none, so that the lists stay the same length. read_workbook pairs them by index after
  // the parse.
  std::vector<std::string> ids;
  void start(XmlName name, const XmlAttributes& attributes) override {
    if (name.local == "workbookPr") {
      out_.date1904 = truthy(attributes.find("date1904"));
    } else if (name.local == "sheet") {
      const char* sheet_name = attributes.find("name");
      const char* id = attributes.find("id");  // r:id, in the relationships namespace
      if (!sheet_name) return fail("a sheet has no name");
      out_.sheets.push_back({sheet_name, {}});
      ids.push_back(id ? id : "");
    }
  }
  void end(XmlName) override {}

 private:
  WorkbookPart& out_;
};

// Gathers format codes and cell styles separately; read_style_kinds combines them once the parse
// is over, so their order in the part doesn't matter.
class StylesHandler : public XmlHandler {
 public:
  NumberFormats formats;
  std::vector<std::uint32_t> cell_formats;
  void start(XmlName name, const XmlAttributes& attributes) override {
    if (name.local == "numFmt") {
      auto id = number_attribute(attributes.find("numFmtId"));
      const char* code = attributes.find("formatCode");
      if (id && code) formats.define(*id, code);
    } else if (name.local == "cellXfs") {
      // <xf> also occurs outside <cellXfs>, for named styles; counting those would shift the index
      // that a cell's `s` refers to.
      in_cell_formats_ = true;
    } else if (name.local == "xf" && in_cell_formats_) {
      // An <xf> whose format id is missing or bad still adds an entry, with format 0, to keep
      // later styles at their index.
      cell_formats.push_back(number_attribute(attributes.find("numFmtId")).value_or(0));
    }
  }
  void end(XmlName name) override {
    if (name.local == "cellXfs") in_cell_formats_ = false;
  }

 private:
  bool in_cell_formats_ = false;
};

// The text of each <si>: its <t> runs, without the phonetic runs (<rPh>).
class SharedStringsHandler : public XmlHandler {
 public:
  TextStore texts;
  std::vector<std::uint32_t> numbers;
  void start(XmlName name, const XmlAttributes&) override {
    if (name.local == "si") {
      // No sheet can refer to more items than it holds cells.
      if (numbers.size() >= kMaxSheetCells)
        return fail(fmt::format("the shared strings hold more than {} items", kMaxSheetCells));
      item_.clear();
      in_item_ = true;
    } else if (name.local == "rPh") {
      ++phonetic_;
    } else if (name.local == "t" && in_item_ && phonetic_ == 0) {
      in_text_ = true;
    }
  }
  void end(XmlName name) override {
    if (name.local == "si" && in_item_) {
      in_item_ = false;
      decode_xml_escapes(item_);
      // This runs inside a callback of expat, a C library that an exception must not unwind
      // through, so the store's error is handed to fail() instead.
      try {
        numbers.push_back(texts.add(item_));
      } catch (const WorkbookError& error) {
        fail(error.text);
      }
    } else if (name.local == "rPh") {
      --phonetic_;
    } else if (name.local == "t") {
      in_text_ = false;
    }
  }
  void text(std::string_view text) override {
    if (!in_text_) return;
    // `item_` never exceeds the limit, so the subtraction can't wrap. The check is made for each
    // piece because expat may deliver one text in several.
    if (text.size() > kMaxCellTextBytes - item_.size())
      return fail(fmt::format("a shared string is longer than {} bytes", kMaxCellTextBytes));
    item_.append(text);
  }

 private:
  bool in_item_ = false, in_text_ = false;
  int phonetic_ = 0;
  std::string item_;
};

}  // namespace

std::vector<Relationship> read_relationships(const ZipArchive& archive, std::string_view part) {
  const std::string_view folder = folder_of(part);
  // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels"; for "", the package itself, it is
  // "_rels/.rels".
  const std::string rels = fmt::format("{}_rels/{}.rels", folder, part.substr(folder.size()));
  std::vector<Relationship> out;
  if (!archive.find(rels)) return out;
  RelationshipsHandler handler(folder, out);
  parse_part(archive, rels, handler);
  return out;
}

WorkbookPart read_workbook(const ZipArchive& archive) {
  std::string part = "xl/workbook.xml";
  for (const auto& r : read_relationships(archive, ""))
    if (r.type == "officeDocument") part = r.target;

  WorkbookPart out;
  WorkbookHandler handler(out);
  parse_part(archive, part, handler);
  const auto relationships = read_relationships(archive, part);
  // Keys and values are views into `relationships`, which must stay unchanged while the map is in
  // use. For a repeated styles or shared-strings relationship the last one holds instead.
  std::unordered_map<std::string_view, std::string_view> targets;  // the first of a repeated id holds
  for (const auto& r : relationships) {
    targets.emplace(r.id, r.target);
    if (r.type == "styles") out.styles = r.target;
    if (r.type == "sharedStrings") out.shared_strings = r.target;
  }
  // An id without a relationship leaves `part` empty, and XlsxWorkbook::read_sheet then makes up a
  // name from the sheet's position.
  for (std::size_t i = 0; i < out.sheets.size(); ++i)
    if (auto target = targets.find(handler.ids[i]); target != targets.end()) out.sheets[i].part = target->second;
  return out;
}

std::vector<NumberStyle> read_style_kinds(const ZipArchive& archive, const std::string& part) {
  std::vector<NumberStyle> kinds;
  if (part.empty() || !archive.find(part)) return kinds;
  StylesHandler handler;
  parse_part(archive, part, handler);
  kinds.reserve(handler.cell_formats.size());
  for (auto id : handler.cell_formats) kinds.push_back(handler.formats.kind(id));
  return kinds;
}

SharedStrings read_shared_strings(const ZipArchive& archive, const std::string& part) {
  // The default SharedStrings holds an empty store rather than null, so the caller can build on
  // `texts` without a check.
  if (part.empty() || !archive.find(part)) return {};
  SharedStringsHandler handler;
  parse_part(archive, part, handler);
  return {std::make_shared<const TextStore>(std::move(handler.texts)), std::move(handler.numbers)};
}

}  // namespace zelk::tabular::xlsx
