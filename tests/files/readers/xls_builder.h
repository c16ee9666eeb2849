// Small xls workbooks built in memory, so a test can show one record or one
// damaged container field without a binary fixture. The container's layout is
// fixed and known to the tests: sector 0 holds the FAT, sector 1 the
// directory (while the file is under 8 MiB); a stream of 4 KiB or more fills
// sectors 2, 3, … in order, and a smaller one lives in the mini stream (mini
// FAT in sector 2, the mini stream from sector 3 on).
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelk::tabular::testing {

inline void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

inline void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

inline void set_u32(std::string& out, std::size_t at, std::uint32_t v) {
  std::string bytes;
  put_u32(bytes, v);
  out.replace(at, 4, bytes);
}

inline void put_f64(std::string& out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  put_u32(out, static_cast<std::uint32_t>(bits));
  put_u32(out, static_cast<std::uint32_t>(bits >> 32));
}

inline std::string record(std::uint16_t type, const std::string& data) {
  std::string out;
  put_u16(out, type);
  put_u16(out, static_cast<std::uint16_t>(data.size()));
  return out + data;
}

// Row, column and format index: the six bytes every cell record starts with.
inline std::string cell(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 0) {
  std::string out;
  put_u16(out, row);
  put_u16(out, col);
  put_u16(out, xf);
  return out;
}

// A string with a 16-bit count of one-byte (Latin-1) characters.
inline std::string narrow_string(const std::string& latin1) {
  std::string out;
  put_u16(out, static_cast<std::uint16_t>(latin1.size()));
  out.push_back(0);
  return out + latin1;
}

// A string with a 16-bit count of two-byte characters (given as code units).
inline std::string wide_string(const std::u16string& text) {
  std::string out;
  put_u16(out, static_cast<std::uint16_t>(text.size()));
  out.push_back(1);
  for (char16_t c : text) put_u16(out, static_cast<std::uint16_t>(c));
  return out;
}

inline std::string bof(std::uint16_t kind, std::uint16_t version = 0x0600) {
  std::string data;
  put_u16(data, version);
  put_u16(data, kind);
  data.append(12, '\0');
  return record(0x0809, data);
}

// A workbook stream: the globals (each record given whole), a BOUNDSHEET per
// sheet pointing at that sheet's records, which get their own BOF (of
// `sheet_kind`: 0x0010 a worksheet, 0x0020 a chart) and EOF.
inline std::string workbook_stream(const std::vector<std::string>& globals,
                                   const std::vector<std::pair<std::string, std::string>>& sheets,
                                   std::uint16_t sheet_kind = 0x0010) {
  std::string head = bof(0x0005);
  for (const std::string& r : globals) head += r;
  std::size_t offset = head.size() + 4;  // the EOF closing the globals
  for (const auto& [name, body] : sheets) offset += 4 + 8 + name.size();
  std::string boundsheets, bodies;
  for (const auto& [name, body] : sheets) {
    std::string data;
    put_u32(data, static_cast<std::uint32_t>(offset + bodies.size()));
    data.push_back(0);  // visible
    data.push_back(0);  // worksheet
    data.push_back(static_cast<char>(name.size()));
    data.push_back(0);
    boundsheets += record(0x0085, data + name);
    bodies += bof(sheet_kind) + body + record(0x000A, "");
  }
  return head + boundsheets + record(0x000A, "") + bodies;
}

inline constexpr std::uint32_t kEnd = 0xFFFFFFFE;
inline constexpr std::size_t kFatOffset = 512;        // sector 0
inline constexpr std::size_t kDirectoryOffset = 1024;  // sector 1

inline std::string directory_entry(const std::u16string& name, std::uint8_t type, std::uint32_t start,
                                   std::uint32_t size, std::uint32_t child = 0xFFFFFFFF) {
  std::string e;
  for (char16_t c : name) put_u16(e, static_cast<std::uint16_t>(c));
  e.resize(64, '\0');
  put_u16(e, static_cast<std::uint16_t>(2 * name.size() + 2));
  e.push_back(static_cast<char>(type));
  e.push_back(1);  // black
  put_u32(e, 0xFFFFFFFF);
  put_u32(e, 0xFFFFFFFF);
  put_u32(e, child);
  e.resize(116, '\0');
  put_u32(e, start);
  put_u32(e, size);
  put_u32(e, 0);
  return e;
}

// A version 3 compound file (512-byte sectors) holding one stream. Sectors
// in order: the FAT (F sectors), the DIFAT sectors listing FAT sectors past
// the header's 109 (D sectors), the directory, then for a small stream the
// mini FAT and the mini stream, for a large one the stream itself.
inline std::string compound_file(const std::string& stream, const std::u16string& name = u"Workbook") {
  const bool mini = stream.size() < 4096;
  auto sectors_of = [](std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; };
  std::string body;  // the sectors after the directory
  if (mini) {
    const std::size_t count = sectors_of(stream.size(), 64);
    for (std::size_t i = 0; i < 128; ++i) {
      put_u32(body, i < count ? (i + 1 < count ? static_cast<std::uint32_t>(i + 1) : kEnd) : 0xFFFFFFFF);
    }
    std::string container = stream;
    container.resize(count * 64, '\0');
    body += container;
  } else {
    body = stream;
  }
  body.resize(sectors_of(body.size(), 512) * 512, '\0');
  const std::size_t body_sectors = body.size() / 512;
  std::size_t fat = 1, difat = 0;
  for (;;) {
    const std::size_t total = fat + difat + 1 + body_sectors;
    const std::size_t need_fat = sectors_of(total, 128);
    const std::size_t need_difat = need_fat > 109 ? sectors_of(need_fat - 109, 127) : 0;
    if (need_fat == fat && need_difat == difat) break;
    fat = need_fat;
    difat = need_difat;
  }
  const std::uint32_t directory_sector = static_cast<std::uint32_t>(fat + difat);
  const std::uint32_t first_body = directory_sector + 1;

  std::vector<std::uint32_t> table(fat * 128, 0xFFFFFFFF);
  for (std::size_t i = 0; i < fat; ++i) table[i] = 0xFFFFFFFD;
  for (std::size_t i = 0; i < difat; ++i) table[fat + i] = 0xFFFFFFFC;
  table[directory_sector] = kEnd;
  auto chain = [&](std::uint32_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      table[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEnd;
    }
  };
  std::uint32_t stream_start = first_body, root_start = kEnd, mini_fat_start = kEnd, root_size = 0;
  if (mini) {
    chain(first_body, 1);
    mini_fat_start = first_body;
    root_start = first_body + 1;
    root_size = static_cast<std::uint32_t>(sectors_of(stream.size(), 64) * 64);
    chain(root_start, body_sectors - 1);
    stream_start = 0;
  } else {
    chain(first_body, body_sectors);
  }

  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, '\0');
  put_u16(header, 0x3E);
  put_u16(header, 3);
  put_u16(header, 0xFFFE);
  put_u16(header, 9);
  put_u16(header, 6);
  header.append(10, '\0');
  put_u32(header, static_cast<std::uint32_t>(fat));
  put_u32(header, directory_sector);
  put_u32(header, 0);
  put_u32(header, 4096);
  put_u32(header, mini_fat_start);
  put_u32(header, mini ? 1 : 0);
  put_u32(header, difat ? static_cast<std::uint32_t>(fat) : kEnd);
  put_u32(header, static_cast<std::uint32_t>(difat));
  for (std::size_t i = 0; i < 109; ++i) put_u32(header, i < fat ? static_cast<std::uint32_t>(i) : 0xFFFFFFFF);

  std::string sectors;
  for (std::uint32_t v : table) put_u32(sectors, v);
  for (std::size_t d = 0; d < difat; ++d) {
    for (std::size_t i = 0; i < 127; ++i) {
      const std::size_t index = 109 + d * 127 + i;
      put_u32(sectors, index < fat ? static_cast<std::uint32_t>(index) : 0xFFFFFFFF);
    }
    put_u32(sectors, d + 1 < difat ? static_cast<std::uint32_t>(fat + d + 1) : kEnd);
  }
  std::string directory = directory_entry(u"Root Entry", 5, root_start, root_size, 1) +
                          directory_entry(name, 2, stream_start, static_cast<std::uint32_t>(stream.size()));
  directory.resize(512, '\0');
  return header + sectors + directory + body;
}

}  // namespace zelk::tabular::testing
