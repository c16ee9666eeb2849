// read_cells on files of typical shape: a 1,000,000-row, 5-column CSV read cold
// (the cache emptied first) and as a cache hit, and a 20,000-row xlsx worksheet.
// Bytes processed are the file's size, so the rate reads as MB/s of file.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "files/readers/cache.h"
#include "files/readers/cells.h"

namespace {

namespace fs = std::filesystem;
using namespace zelk::tabular;

// The folder is made on the first call and the same path is returned afterwards, so both fixture
// files share it. The process id in the name keeps two runs at the same time from overwriting each
// other's files.
fs::path bench_folder() {
  static const fs::path folder = [] {
    auto path = fs::temp_directory_path() / fmt::format("zelk-tabular-bench-{}", getpid());
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

// id, name, amount, date, note: the columns of an everyday export.
std::string row_text(int i) {
  // Row 12345 becomes 12345,customer 2372,12345.45,2024-10-26,"note, 3". Days stop at 28 so that
  // each date exists in its month, and the comma inside the quoted note means a reader cannot
  // simply split at commas.
  return fmt::format("{},customer {},{}.{:02},2024-{:02}-{:02},\"note, {}\"\n", i, i % 9973, i % 100000, i % 100,
                     i % 12 + 1, i % 28 + 1, i % 17);
}

// Written once, on first use; the stream is closed as the lambda returns, so a caller that asks
// for the file's size sees all of it.
const std::string& csv_file() {
  static const std::string path = [] {
    const auto path = (bench_folder() / "rows.csv").string();
    std::ofstream out(path, std::ios::binary);
    out << "id,name,amount,date,note\n";
    for (int i = 0; i < 1'000'000; ++i) out << row_text(i);
    return path;
  }();
  return path;
}

const std::string& xlsx_file() {
  static const std::string path = [] {
    const auto path = (bench_folder() / "rows.xlsx").string();
    // The heading cells have type "s": their values 0 to 4 are positions in the shared strings,
    // not numbers.
    std::string sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c></row>";
    std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<si><t>id</t></si><si><t>name</t></si><si><t>amount</t></si><si><t>date</t></si><si><t>note</t></si>";
    // The five headings take positions 0 to 4, so "customer k" sits at position 5 + k. The B cells
    // below rely on this offset.
    for (int i = 0; i < 1000; ++i) strings += fmt::format("<si><t>customer {}</t></si>", i);
    strings += "</sst>";
    for (int i = 0; i < 20'000; ++i) {
      const int r = i + 2;
      // For i = 1234 this is row 1236, below the heading row: A is 1234, B is shared string 239
      // ("customer 234"), C is 1234.34, D is 45534 and E carries its text "note 10" in the cell
      // itself.
      sheet += fmt::format(
          "<row r=\"{0}\"><c r=\"A{0}\"><v>{1}</v></c><c r=\"B{0}\" t=\"s\"><v>{2}</v></c><c r=\"C{0}\"><v>{3}.{4:02}</v></c>"
          "<c r=\"D{0}\" s=\"1\"><v>{5}</v></c><c r=\"E{0}\" t=\"inlineStr\"><is><t>note {6}</t></is></c></row>",
          r, i, 5 + i % 1000, i % 100000, i % 100, 45000 + i % 700, i % 17);
    }
    sheet += "</sheetData></worksheet>";
    const std::string workbook =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Rows\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The workbook names its sheet by rId1, which is looked up here; targets are relative to the
    // xl folder.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    // Style 1, the second xf, has the built-in date format 14. The D cells point to it with s="1",
    // which makes their serial numbers dates.
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const std::pair<const char*, const std::string*> parts[] = {{"xl/workbook.xml", &workbook},
                                                                {"xl/_rels/workbook.xml.rels", &rels},
                                                                {"xl/styles.xml", &styles},
                                                                {"xl/sharedStrings.xml", &strings},
                                                                {"xl/worksheets/sheet1.xml", &sheet}};
    // The final 0 leaves ownership of the buffers here, and libzip reads them only when the
    // archive is closed. The strings must therefore outlive zip_close.
    for (const auto& [name, text] : parts)
      zip_file_add(archive, name, zip_source_buffer(archive, text->data(), text->size(), 0), 0);
    zip_close(archive);
    return path;
  }();
  return path;
}

// The size is taken once before the loop, and the row count of the last read is kept for the
// counter.
void read_and_count(benchmark::State& state, const std::string& path, bool cold) {
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  std::size_t rows = 0;
  for (auto _ : state) {
    // Clearing happens within the timed loop, so its cost is part of the cold figure. Without it,
    // later rounds could be answered from the cache.
    if (cold) cache_clear();
    rows = read_cells(path)->row_count();
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
}

// The file is made while the arguments are evaluated, before the timed loop starts.
void BM_TabularCsvCold(benchmark::State& state) { read_and_count(state, csv_file(), true); }
void BM_TabularCsvCacheHit(benchmark::State& state) {
  // An untimed read fills the cache first, so that the first timed round is a hit too, even when
  // this benchmark runs alone.
  read_cells(csv_file());
  read_and_count(state, csv_file(), false);
}
void BM_TabularXlsxCold(benchmark::State& state) { read_and_count(state, xlsx_file(), true); }

BENCHMARK(BM_TabularCsvCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabularCsvCacheHit);
BENCHMARK(BM_TabularXlsxCold)->Unit(benchmark::kMillisecond);

}  // namespace
