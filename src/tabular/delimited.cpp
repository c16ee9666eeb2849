// read_delimited: comma- or tab-separated text. The first record is the header;
// a field may be quoted with '"' (a doubled quote inside stands for one); CR,
// LF or CRLF end a record and a line with no characters is no record; fields
// are trimmed of ASCII whitespace after unquoting; every row is padded with ""
// or cut to the header's length. A leading UTF-8 byte-order mark is skipped.
#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tabular/file_bytes.h"
#include "tabular/readers.h"

namespace zelk::tabular {
namespace {

class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // Skips empty lines and reads the next record's fields through `field(index,
  // text)`; false at the end of the text. `start`/`end` bound the record's bytes.
  template <class OnField>
  bool next(OnField&& field, std::size_t& start, std::size_t& end) {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
    if (pos_ >= text_.size()) return false;
    start = pos_;
    std::size_t index = 0;
    for (;;) {
      const bool last = read_field();
      field(index++, trim_ascii(field_));
      if (last) break;
    }
    end = pos_;
    return true;
  }

 private:
  // Reads one field into field_; true when it ended its record.
  bool read_field() {
    const std::size_t size = text_.size();
    std::size_t i = pos_;
    if (i < size && text_[i] == '"') {
      scratch_.clear();
      ++i;
      for (;;) {
        const auto close = text_.find('"', i);
        if (close == std::string_view::npos) {  // unterminated: the rest is the field
          scratch_.append(text_.substr(i));
          i = size;
          break;
        }
        scratch_.append(text_.substr(i, close - i));
        i = close + 1;
        if (i < size && text_[i] == '"') {
          scratch_.push_back('"');
          ++i;
          continue;
        }
        break;
      }
      // Anything between the closing quote and the delimiter is kept as written.
      const std::size_t rest = i;
      while (i < size && text_[i] != delimiter_ && text_[i] != '\n' && text_[i] != '\r') ++i;
      scratch_.append(text_.substr(rest, i - rest));
      field_ = scratch_;
    } else {
      const std::size_t begin = i;
      while (i < size && text_[i] != delimiter_ && text_[i] != '\n' && text_[i] != '\r') ++i;
      field_ = text_.substr(begin, i - begin);
    }
    if (i < size && text_[i] == delimiter_) {
      pos_ = i + 1;
      return false;
    }
    pos_ = i;  // the line end is skipped with any empty lines after it
    return true;
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::string scratch_;
  std::string_view field_;
};

}  // namespace

void stream_delimited(const std::string& path, char delimiter, RowSink& sink) {
  const std::string bytes = read_file_bytes(path);
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  RecordReader reader(text, delimiter);
  std::size_t start = 0, end = 0, record = 0;
  auto check = [&] {
    ++record;
    if (is_utf8(text.substr(start, end - start))) return;
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
    throw ReadError{fmt::format("{}: record {} (line {}) is not valid UTF-8", path, record, line)};
  };

  std::vector<std::string> headers;
  if (!reader.next([&](std::size_t, std::string_view field) { headers.emplace_back(field); }, start, end)) {
    sink.headers(headers, 0);
    return;
  }
  check();
  const std::size_t width = headers.size();
  // One row a line is the usual shape: the sink may reserve for it.
  sink.headers(headers,
               static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), '\n')));
  // One row's texts, reused from record to record.
  std::vector<std::string> row(width);
  while (reader.next(
      [&](std::size_t index, std::string_view field) {
        if (index == 0)
          for (std::string& cell : row) cell.clear();
        if (index < width) row[index].assign(field);
      },
      start, end)) {
    check();
    sink.row(row);
  }
}

Cells read_delimited(const std::string& path, char delimiter) {
  struct Collect final : RowSink {
    Cells cells;
    void headers(const std::vector<std::string>& names, std::size_t expected_rows) override {
      cells.headers = names;
      cells.rows.reserve(expected_rows);
    }
    void row(const std::vector<std::string>& texts) override { cells.rows.push_back(texts); }
  } collect;
  stream_delimited(path, delimiter, collect);
  return std::move(collect.cells);
}

}  // namespace zelk::tabular
