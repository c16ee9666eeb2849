// The tabular reader's limits: what a hostile or broken file may cost at most.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zelk::tabular {

// The cache holds at most this many reads (file and sheet pairs), holding at
// most kCacheBytes together: past it the oldest go, and a read that holds
// more alone is not kept (its next read reads the file again).
inline constexpr std::size_t kCacheEntries = 8;
inline constexpr std::size_t kCacheBytes = std::size_t{256} << 20;

// A worksheet has at most this many rows and columns (A1 to XFD1048576); a cell
// beyond them makes the sheet unreadable rather than growing the grid. A
// delimited file's header, and a JSON-lines file's keys, may name at most
// as many columns: a first part of commas would otherwise make millions.
inline constexpr std::uint32_t kMaxSheetRows = 1'048'576;
inline constexpr std::uint32_t kMaxSheetColumns = 16'384;

// A read asks the budget of the work it serves (a check, a listing) whether
// to go on once every this many rows or records (RunBudget::poll_here).
inline constexpr std::size_t kPollRows = 256;

#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// At most this many cells holding a value in one sheet, after repeats are
// applied: a few bytes of repeated ods rows must not become gigabytes.
inline constexpr std::size_t kMaxSheetCells = 16'000'000;

// At most this many cells holding a value that an ods sheet's repeated rows
// and cells stand for beyond the copy written out: repeats are how a file
// of a few hundred bytes claims millions of cells.
inline constexpr std::size_t kMaxRepeatedCells = 2'000'000;

// At most this many cells in the table read from one sheet (rows kept times
// columns kept): a sparse sheet must not turn into a huge rectangle.
inline constexpr std::size_t kMaxTableCells = 32'000'000;

// At most this many cells a delimited or JSON-lines file leaves out of its
// rows (a record shorter than the header, a key an object lacks), which
// read as empty: the only way such a file's table grows past its bytes.
inline constexpr std::size_t kMaxPaddedCells = 32'000'000;

// The texts of one read (each distinct text once, shared strings included)
// may come to at most this many bytes.
inline constexpr std::size_t kMaxTextBytes = 1024ull * 1024 * 1024;

// A sheet's header row may name its columns with at most this many bytes in
// all: the names are copied into the table's header, so a shared string of
// megabytes in every header cell must not be. A delimited file's header
// record may be as long, and a JSON-lines file's keys as long together; a
// delimited file's header is judged before the rest of the file is read.
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024 * 1024;

// One cell of a workbook may hold at most this many bytes of text: an ods
// space run (<text:s text:c="65536"/>) takes a few compressed bytes.
inline constexpr std::size_t kMaxCellTextBytes = 4 * 1024 * 1024;

// A part of a zip archive (a worksheet's XML, the shared strings) may
// inflate to at most this many bytes: compressed runs of empty elements
// inflate a thousandfold.
inline constexpr std::uint64_t kMaxInflatedPartBytes = 1024ull * 1024 * 1024;
#else
// Fuzz builds keep the rules with smaller caps, so a run explores inputs
// instead of spending its time building legitimately huge tables.
inline constexpr std::size_t kMaxSheetCells = 500'000;
inline constexpr std::size_t kMaxRepeatedCells = 100'000;
inline constexpr std::size_t kMaxTableCells = 1'000'000;
inline constexpr std::size_t kMaxPaddedCells = 1'000'000;
inline constexpr std::size_t kMaxTextBytes = 32ull * 1024 * 1024;
inline constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;
inline constexpr std::size_t kMaxCellTextBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxInflatedPartBytes = 64ull * 1024 * 1024;
#endif

// A file a reader holds whole while it reads it (a delimited or JSON-lines
// file, an xls workbook) may have at most as many bytes as a read's texts
// may come to: a delimited file's fields are views into its bytes, and an
// xls file is copied out of as a zip part is inflated. It is judged by its
// size before any of it is read, and by the byte past the bound when it
// grows while read; a first part read to learn its columns is judged by
// the bytes it reads.
inline constexpr std::size_t kMaxHeldFileBytes = kMaxTextBytes;

// Workbook parts read whole into memory (xlsb relationships) may be at most
// this large once decompressed.
inline constexpr std::uint64_t kMaxSmallPartBytes = 64ull * 1024 * 1024;

// One xlsb record, whose four-byte length could claim up to 256 MiB; cell,
// string and style records take a few kilobytes at most.
inline constexpr std::uint32_t kMaxXlsbRecordBytes = 16u << 20;

// Cells the xls and xlsb readers reserve room for before reading a sheet,
// estimated from the size of its records; a sheet with more grows its list as
// usual. Bounds what a file that misstates its sizes makes a reader reserve.
inline constexpr std::size_t kMaxReservedCells = std::min<std::size_t>(kMaxSheetCells, std::size_t{1} << 21);

}  // namespace zelk::tabular
