// Writes small zip packages for the workbook tests: broken and hostile
// workbooks are easiest to show as a few parts of XML text.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace zelk::tabular::testing_support {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline bool write_zip(const std::string& path, const Parts& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& [name, text] : parts) {
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

// A one-sheet xlsx package around the given <sheetData> content.
inline Parts xlsx_parts(const std::string& sheet_data, const std::string& styles = "") {
  Parts parts = {
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/s.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
       "Target=\"styles.xml\"/></Relationships>"},
      {"xl/worksheets/s.xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheet_data +
           "</sheetData></worksheet>"},
  };
  if (!styles.empty())
    parts.push_back({"xl/styles.xml",
                     "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + styles +
                         "</styleSheet>"});
  return parts;
}

// An xlsx package whose cells may name shared strings.
inline Parts xlsx_with_strings(const std::string& rows, const std::string& strings) {
  Parts parts = xlsx_parts(rows);
  std::string& rels = parts[1].second;
  rels.insert(rels.find("</Relationships>"),
              "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "sharedStrings\" Target=\"sharedStrings.xml\"/>");
  parts.push_back({"xl/sharedStrings.xml",
                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + strings + "</sst>"});
  return parts;
}

// A one-table ods package around the given table rows.
inline Parts ods_parts(const std::string& rows) {
  return {{"content.xml",
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
           "<table:table table:name=\"Data\">" +
               rows + "</table:table></office:spreadsheet></office:body></office:document-content>"}};
}

// A sheet of `rows` rows under a header of `columns` names, every cell of
// them naming the one shared string `text`: a file of a few kilobytes that
// stands for rows × columns copies of the text.
inline Parts xlsx_of_one_shared_text(int rows, int columns, const std::string& text) {
  std::string sheet = "<row>";
  for (int c = 0; c < columns; ++c) sheet += "<c t=\"inlineStr\"><is><t>c" + std::to_string(c) + "</t></is></c>";
  sheet += "</row>";
  std::string row = "<row>";
  for (int c = 0; c < columns; ++c) row += "<c t=\"s\"><v>0</v></c>";
  row += "</row>";
  for (int r = 0; r < rows; ++r) sheet += row;
  return xlsx_with_strings(sheet, "<si><t>" + text + "</t></si>");
}

// An ods table of one header cell over one row whose cell of `text`
// repeats across `columns` columns.
inline Parts ods_of_one_repeated_text(int columns, const std::string& text) {
  return ods_parts(
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>h</text:p></table:table-cell>"
      "</table:table-row><table:table-row><table:table-cell table:number-columns-repeated=\"" +
      std::to_string(columns) + "\" office:value-type=\"string\"><text:p>" + text +
      "</text:p></table:table-cell></table:table-row>");
}

}  // namespace zelk::tabular::testing_support
