// Small hostile files, made here, and the peak memory of reading each: the
// reader alone (read_mb, the cell cache emptied first) and a whole load()
// through a session (load_mb), each the rise of the resident high-water
// mark over the resident size before it (reset first). The aim is at most
// 64 MB each, or a clear error naming the file (the label: "error: ...").
// file_kb is the file's size. The files:
//   ods_repeats     a cell of a 100,000-character text repeated 16,000
//                   columns by 1,000 rows;
//   ods_space_runs  a cell of 60 runs of 65,536 spaces repeated 2,000 times;
//   xlsx_shared     1,000,000 cells of one 30,000-character shared string;
//   xlsb_shared     the same in BIFF12 records;
//   xls_shared      100,000 cells of one 8,000-character shared string;
//   xlsx_inline     200,000 cells of one 1,000-character inline string;
//   jsonl_keys      65,000 lines, each a key of its own;
//   csv_wide        a header of 100,000 fields over 100,000 one-field rows;
//   xlsx_4gib       a worksheet of 4 GiB of empty cells (the time matters:
//                   seconds);
//   xlsx_long_token a number format of 100 MB, one attribute, in a file of
//                   about 100 KB (the time matters: a token read in time
//                   the square of its length took 100 s).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"
#include "files/functions/loading.h"
#include "process_memory.h"
#include "files/readers/cache.h"
#include "files/readers/cells.h"
#include "files/readers/xlsb_builder.h"

namespace {

namespace fs = std::filesystem;
using zelk::bench::reset_peak;
using zelk::bench::status_mb;

const fs::path& folder() {
  static const fs::path made = [] {
    const fs::path f = fs::temp_directory_path() / fmt::format("zelk-hostile-bench-{}", getpid());
    fs::create_directories(f);
    return f;
  }();
  return made;
}

// A part whose bytes come from `fill`, called for successive chunks until
// it gives none: so a part of gigabytes is never held whole.
struct StreamedPart {
  std::function<std::string()> fill;
  std::uint64_t size = 0;  // stated to the zip writer, which needs it to choose the large-file form
  std::string chunk;
  std::size_t at = 0;
};

zip_int64_t streamed_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& part = *static_cast<StreamedPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_READ: {
      if (part.at == part.chunk.size()) {
        part.chunk = part.fill();
        part.at = 0;
      }
      const std::size_t n = std::min<std::size_t>(length, part.chunk.size() - part.at);
      std::memcpy(data, part.chunk.data() + part.at, n);
      part.at += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = part.size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
      auto* codes = static_cast<int*>(data);
      codes[0] = ZIP_ER_INTERNAL;
      codes[1] = 0;
      return 2 * sizeof(int);
    }
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

// A zip of parts given whole, and optionally one streamed part.
std::string write_zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& parts,
                      StreamedPart* streamed = nullptr, const std::string& streamed_name = "") {
  const std::string path = (folder() / name).string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [part, text] : parts)
    zip_file_add(archive, part.c_str(), zip_source_buffer(archive, text.data(), text.size(), 0), ZIP_FL_OVERWRITE);
  if (streamed)
    zip_file_add(archive, streamed_name.c_str(), zip_source_function(archive, streamed_source, streamed),
                 ZIP_FL_OVERWRITE);
  zip_close(archive);
  return path;
}

std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = (folder() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::vector<std::pair<std::string, std::string>> xlsx_parts(const std::string& shared_strings) {
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", fmt::format("<workbook xmlns=\"{}\" xmlns:r=\"{}\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                                      "r:id=\"rId1\"/></sheets></workbook>",
                                      kMain, kRelations)},
      {"xl/_rels/workbook.xml.rels",
       fmt::format("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"{0}/worksheet\" Target=\"worksheets/s.xml\"/>"
                   "<Relationship Id=\"rId2\" Type=\"{0}/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                   "</Relationships>",
                   kRelations)},
  };
  if (!shared_strings.empty())
    parts.push_back({"xl/sharedStrings.xml", fmt::format("<sst xmlns=\"{}\">{}</sst>", kMain, shared_strings)});
  return parts;
}

// A worksheet streamed in rows: the header row, then `rows` rows of `row`.
StreamedPart sheet_rows(std::string header, std::string row, int rows) {
  const std::string head = fmt::format("<worksheet xmlns=\"{}\"><sheetData>{}", kMain, header);
  const std::string tail = "</sheetData></worksheet>";
  auto left = std::make_shared<int>(rows);
  auto started = std::make_shared<bool>(false);
  StreamedPart part;
  part.fill = [=]() -> std::string {
    if (!*started) {
      *started = true;
      return head;
    }
    if (*left == 0) return "";
    const int n = std::min(*left, 100);
    *left -= n;
    std::string out;
    for (int i = 0; i < n; ++i) out += row;
    if (*left == 0) out += tail;
    return out;
  };
  part.size = head.size() + static_cast<std::uint64_t>(rows) * row.size() + tail.size();
  return part;
}

std::string ods(const std::string& rows) {
  return fmt::format(
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"S\">{}</table:table></office:spreadsheet></office:body></office:document-content>",
      rows);
}

std::string inline_cells(int count, const std::string& prefix) {
  std::string row = "<row>";
  for (int c = 0; c < count; ++c) row += fmt::format("<c t=\"inlineStr\"><is><t>{}{}</t></is></c>", prefix, c);
  return row + "</row>";
}

std::string u32(std::uint32_t v) {
  std::string out;
  zelk::tabular::testing::put_u32(out, v);
  return out;
}
// A BIFF12 text of ASCII characters.
std::string wide(const std::string& ascii) {
  return zelk::tabular::testing::wide(std::u16string(ascii.begin(), ascii.end()));
}

struct Hostile {
  std::string name;
  std::string path;
};

std::vector<Hostile> make_files() {
  using namespace zelk::tabular::testing;
  std::vector<Hostile> files;
  const std::string x100k(100'000, 'x');
  files.push_back({"ods_repeats", write_zip("repeats.ods", {{"content.xml", ods(fmt::format(
      "<table:table-row table:number-rows-repeated=\"1000\"><table:table-cell table:number-columns-repeated=\"16000\" "
      "office:value-type=\"string\"><text:p>{}</text:p></table:table-cell></table:table-row>", x100k))}})});

  std::string runs;
  for (int i = 0; i < 60; ++i) runs += "<text:s text:c=\"65536\"/>";
  files.push_back({"ods_space_runs", write_zip("spaces.ods", {{"content.xml", ods(fmt::format(
      "<table:table-row><table:table-cell table:number-columns-repeated=\"2000\" office:value-type=\"string\">"
      "<text:p>h</text:p></table:table-cell></table:table-row>"
      "<table:table-row><table:table-cell table:number-columns-repeated=\"2000\" office:value-type=\"string\">"
      "<text:p>a{}b</text:p></table:table-cell></table:table-row>", runs))}})});

  {
    std::string row = "<row>";
    for (int c = 0; c < 1000; ++c) row += "<c t=\"s\"><v>0</v></c>";
    row += "</row>";
    StreamedPart sheet = sheet_rows(inline_cells(1000, "h"), row, 999);
    files.push_back({"xlsx_shared", write_zip("shared.xlsx", xlsx_parts("<si><t>" + std::string(30'000, 's') + "</t></si>"),
                                              &sheet, "xl/worksheets/s.xml")});
  }
  {
    std::string header = brt(0, u32(0) + std::string(13, '\0'));
    for (int c = 0; c < 1000; ++c) header += brt(17, u32(0) + wide(fmt::format("h{}", c)));
    std::string body;
    for (std::uint32_t r = 1; r < 1000; ++r) {
      body += brt(0, u32(r) + std::string(13, '\0'));
      for (int c = 0; c < 1000; ++c) body += brt(18, u32(0) + u32(0));
    }
    std::string props = u32(0) + u32(0) + wide("");
    std::string entry = u32(0) + u32(1) + wide("rId1") + wide("S");
    files.push_back({"xlsb_shared", write_zip("shared.xlsb", {
        {"xl/workbook.bin", brt(153, props) + brt(156, entry)},
        {"xl/_rels/workbook.bin.rels",
         fmt::format("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"{}/worksheet\" Target=\"worksheets/sheet1.bin\"/>"
                     "</Relationships>", kRelations)},
        {"xl/worksheets/sheet1.bin", header + body},
        {"xl/sharedStrings.bin", brt(159, u32(1) + u32(1)) + brt(19, std::string(1, '\0') + wide(std::string(30'000, 's')))},
    })});
  }
  {
    std::string sst;
    put_u32(sst, 100'000);
    put_u32(sst, 1);
    sst += narrow_string(std::string(8000, 's'));
    std::string body;
    for (std::uint16_t c = 0; c < 250; ++c) body += record(0x0204, cell(0, c) + narrow_string(fmt::format("h{}", c)));
    for (std::uint16_t r = 1; r <= 400; ++r)
      for (std::uint16_t c = 0; c < 250; ++c) {
        std::string shared = cell(r, c);
        put_u32(shared, 0);
        body += record(0x00FD, shared);
      }
    files.push_back({"xls_shared", write_file("shared.xls", compound_file(workbook_stream({record(0x00FC, sst)},
                                                                                         {{"S", body}})))});
  }
  {
    std::string row = "<row>";
    for (int c = 0; c < 1000; ++c) row += "<c t=\"inlineStr\"><is><t>" + std::string(1000, 'i') + "</t></is></c>";
    row += "</row>";
    StreamedPart sheet = sheet_rows(inline_cells(1000, "h"), row, 200);
    files.push_back({"xlsx_inline", write_zip("inline.xlsx", xlsx_parts(""), &sheet, "xl/worksheets/s.xml")});
  }
  {
    std::string lines;
    for (int i = 0; i < 65'000; ++i) lines += fmt::format("{{\"key_{:07}\": 1}}\n", i);
    files.push_back({"jsonl_keys", write_file("keys.jsonl", lines)});
  }
  {
    std::string csv;
    for (int c = 0; c < 100'000; ++c) csv += fmt::format("{}c{:05}", c ? "," : "", c);
    csv += '\n';
    for (int r = 0; r < 100'000; ++r) csv += "1\n";
    files.push_back({"csv_wide", write_file("wide.csv", csv)});
  }
  {
    // 4 GiB of "<c/>" in rows of 1 MiB.
    const std::string row = "<row>" + [] {
      std::string cells;
      for (int i = 0; i < (1 << 18) - 3; ++i) cells += "<c/>";
      return cells;
    }() + "</row>";
    StreamedPart sheet = sheet_rows("", row, 4096);
    files.push_back({"xlsx_4gib", write_zip("empty.xlsx", xlsx_parts(""), &sheet, "xl/worksheets/s.xml")});
  }
  {
    // One cell styled by a number format whose code is 100 MB of "0".
    std::vector<std::pair<std::string, std::string>> parts = xlsx_parts("");
    std::string& rels = parts[1].second;
    rels.insert(rels.find("</Relationships>"),
                fmt::format("<Relationship Id=\"rId3\" Type=\"{}/styles\" Target=\"styles.xml\"/>", kRelations));
    parts.push_back({"xl/worksheets/s.xml", fmt::format("<worksheet xmlns=\"{}\"><sheetData>{}<row><c s=\"0\"><v>1</v>"
                                                        "</c></row></sheetData></worksheet>",
                                                        kMain, inline_cells(1, "h"))});
    constexpr std::size_t kCode = 100'000'000;
    constexpr std::size_t kPiece = 1 << 20;
    const std::string head = fmt::format(
        "<styleSheet xmlns=\"{}\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"", kMain);
    const std::string tail =
        "\"/></numFmts><cellXfs count=\"1\"><xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    auto stage = std::make_shared<int>(0);
    auto given = std::make_shared<std::size_t>(0);  // bytes of the code
    StreamedPart styles;
    styles.fill = [=]() -> std::string {
      if (*stage == 0) {
        *stage = 1;
        return head;
      }
      if (*stage == 2) return "";
      if (*given < kCode) {
        const std::size_t n = std::min(kPiece, kCode - *given);
        *given += n;
        return std::string(n, '0');
      }
      *stage = 2;
      return tail;
    };
    styles.size = head.size() + kCode + tail.size();
    files.push_back({"xlsx_long_token", write_zip("long_token.xlsx", parts, &styles, "xl/styles.xml")});
  }
  return files;
}

const std::vector<Hostile>& files() {
  static const std::vector<Hostile> made = make_files();
  return made;
}

zelk::eval::Calculator session() {
  zelk::eval::FunctionTable table = zelk::eval::default_functions();
  zelk::file_bridge::register_functions(table);
  return zelk::eval::Calculator::with_functions(std::move(table));
}

// The rise of the high-water mark while `read` runs. Freed memory goes
// back to the system first, so what the read allocates shows.
double peak_of(const std::function<void()>& read) {
  zelk::tabular::cache_clear();
  malloc_trim(0);
  reset_peak();
  const double before = status_mb("VmRSS");
  read();
  const double peak = status_mb("VmHWM") - before;
  zelk::tabular::cache_clear();
  zelk::file_bridge::forget_kept_loads();
  return peak;
}

void BM_HostileFile(benchmark::State& state, std::size_t index) {
  const Hostile& file = files()[index];
  for (auto _ : state) {
    std::string outcome;
    const double read_mb = peak_of([&] {
      try {
        outcome = fmt::format("{} rows", zelk::tabular::read_cells(file.path)->row_count());
      } catch (const zelk::tabular::ReadError& error) {
        outcome = "error: " + error.text.substr(error.text.find(": ") + 2);
      }
    });
    const double load_mb = peak_of([&] {
      try {
        auto calculator = session();
        benchmark::DoNotOptimize(calculator.eval(fmt::format("load(\"{}\")", file.path)));
      } catch (const zelk::values::ExpressionError&) {
      }
    });
    state.counters["read_mb"] = read_mb;
    state.counters["load_mb"] = load_mb;
    state.SetLabel(outcome);
  }
  state.counters["file_kb"] = static_cast<double>(fs::file_size(file.path)) / 1024;
}

const int registered = [] {
  const char* names[] = {"ods_repeats", "ods_space_runs", "xlsx_shared", "xlsb_shared", "xls_shared",
                         "xlsx_inline", "jsonl_keys",     "csv_wide",    "xlsx_4gib",  "xlsx_long_token"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    benchmark::RegisterBenchmark(fmt::format("BM_HostileFile/{}", names[i]).c_str(), BM_HostileFile, i)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  return 0;
}();

}  // namespace
