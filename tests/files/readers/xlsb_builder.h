// Small xlsb workbooks built in memory: BIFF12 records and a zip of parts,
// so a test can show one record or one damaged part without a fixture.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/readers/xls_builder.h"

namespace zelk::tabular::testing {

// A BIFF12 number: 7 bits a byte, low bits first, the high bit set on every
// byte but the last.
inline std::string varint(std::uint32_t v) {
  std::string out;
  do {
    std::uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (v);
  return out;
}

inline std::string brt(std::uint32_t type, const std::string& data) {
  return varint(type) + varint(static_cast<std::uint32_t>(data.size())) + data;
}

inline std::string wide(const std::u16string& text) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  for (char16_t c : text) put_u16(out, static_cast<std::uint16_t>(c));
  return out;
}

inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  const std::string path = ::testing::TempDir() + "xlsb_builder.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline constexpr const char* kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.bin\"/></Relationships>";

// The parts of a one-sheet workbook "S" whose sheet part holds `sheet`; the
// shared strings and styles sit at their usual names, found without a
// relationship.
inline std::vector<std::pair<std::string, std::string>> workbook_parts(const std::string& sheet,
                                                                       const std::string& strings = "",
                                                                       const std::string& styles = "",
                                                                       bool date1904 = false) {
  std::string props;
  put_u32(props, date1904 ? 1 : 0);
  put_u32(props, 0);
  std::string entry;
  put_u32(entry, 0);
  put_u32(entry, 1);
  entry += wide(u"rId1") + wide(u"S");
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.bin", brt(153, props + wide(u"")) + brt(156, entry)},
      {"xl/_rels/workbook.bin.rels", kWorkbookRels},
      {"xl/worksheets/sheet1.bin", sheet},
  };
  if (!strings.empty()) parts.push_back({"xl/sharedStrings.bin", strings});
  if (!styles.empty()) parts.push_back({"xl/styles.bin", styles});
  return parts;
}

}  // namespace zelk::tabular::testing
