// The workbook readers' limits: each bounds what a damaged or hostile file can
// make a reader allocate or walk, far above what a real workbook needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::tabular {

// The largest sheet a workbook can hold: 1,048,576 rows by 16,384 columns
// (A1 to XFD1048576). A cell outside fails the read.
inline constexpr std::uint32_t kMaxSheetRows = 1048576;
inline constexpr std::uint32_t kMaxSheetColumns = 16384;

// Bytes of text a workbook's shared-string table may hold in all. Each string
// costs its stored bytes, so only a file that inflates to gigabytes (a zip
// bomb) reaches it.
inline constexpr std::size_t kMaxSharedStringBytes = std::size_t{1} << 30;

// The size of one xlsb record, which a four-byte length could put at 256 MiB.
// Cell, string and style records are a few kilobytes at most.
inline constexpr std::uint32_t kMaxXlsbRecordBytes = 16u << 20;

// Cells a reader reserves room for before reading a sheet, from the size of
// the sheet's records; a sheet with more grows its list as usual. Bounds what
// a file that misstates its sizes can make a reader reserve.
inline constexpr std::size_t kMaxReservedCells = std::size_t{1} << 21;

// Bytes of one xlsb relationships part, the only part read whole.
inline constexpr std::size_t kMaxXlsbPartBytes = std::size_t{64} << 20;

}  // namespace zelk::tabular
