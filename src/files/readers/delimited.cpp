// read_delimited: comma- or tab-separated text. The first record is the header
// (an empty name named by its position, as every reader names one);
// a field may be quoted with '"' (a doubled quote inside stands for one); CR,
// LF or CRLF end a record and a line with no characters is no record;
// fields are trimmed of ASCII whitespace after unquoting; every row is padded with ""
// or cut to the header's length. A leading UTF-8 byte-order mark is skipped.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/formatting/format.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/value.h"
#include "files/readers/file_bytes.h"
#include "files/readers/limits.h"
#include "files/readers/readers.h"

namespace zelk::tabular {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte of `word` that equals `byte`, and no other bit.
std::uint64_t bytes_equal(std::uint64_t word, char byte) {
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((x & kLows) + kLows) | x | kLows);
}

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // Skips empty lines and reads the next record's fields, trimmed, into
  // `fields`, at most `most` of them (the rest are read past); false at the
  // end of the text. The fields stay valid until the next call.
  // `start`/`end` bound the record's bytes.
  bool next(std::vector<std::string_view>& fields, std::size_t& start, std::size_t& end,
            std::size_t most = SIZE_MAX) {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
    if (pos_ >= text_.size()) return false;
    start = pos_;
    fields.clear();
    for (;;) {
      const bool last = read_field(std::min(fields.size(), most));
      if (fields.size() < most) fields.push_back(field_);
      if (last) break;
    }
    end = pos_;
    return true;
  }

  // Whether a quoted field ran to the end of the text unclosed (then it
  // ended the last record).
  bool unterminated() const { return unterminated_; }

 private:
  bool ends_field(char c) const { return c == delimiter_ || c == '\n' || c == '\r'; }

  // The first byte at or after `i` that ends a field (or the text's end),
  // eight bytes at a time while eight remain.
  std::size_t field_end(std::size_t i) const {
    for (; i + 8 <= text_.size(); i += 8) {
      const std::uint64_t word = load_word(text_.data() + i);
      const std::uint64_t ends = bytes_equal(word, delimiter_) | bytes_equal(word, '\n') | bytes_equal(word, '\r');
      if (ends != 0) return i + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
    }
    while (i < text_.size() && !ends_field(text_[i])) ++i;
    return i;
  }

  // Reads the field at `index` of its record into field_, trimmed; true
  // when it ended its record. A quoted field that needs unquoting is kept
  // in its own text for the rest of the record.
  bool read_field(std::size_t index) {
    const std::size_t size = text_.size();
    std::size_t i = pos_;
    if (i < size && text_[i] == '"') {
      while (unquoted_.size() <= index) unquoted_.emplace_back();
      std::string& out = unquoted_[index];
      out.clear();
      ++i;
      for (;;) {
        const auto close = text_.find('"', i);
        if (close == std::string_view::npos) {  // unterminated: the rest is the field
          out.append(text_.substr(i));
          i = size;
          unterminated_ = true;
          break;
        }
        out.append(text_.substr(i, close - i));
        i = close + 1;
        if (i < size && text_[i] == '"') {
          out.push_back('"');
          ++i;
          continue;
        }
        break;
      }
      // Anything between the closing quote and the delimiter is kept as
      // written; the field is trimmed once unquoted.
      const std::size_t rest = i;
      i = field_end(i);
      out.append(text_.substr(rest, i - rest));
      field_ = trim_ascii(out);
    } else {
      const std::size_t begin = i;
      i = field_end(i);
      field_ = trim_ascii(text_.substr(begin, i - begin));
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
  std::deque<std::string> unquoted_;  // by field index; a deque never moves its texts
  std::string_view field_;
  bool unterminated_ = false;
};

// The line feeds in `text`, eight bytes at a time: a large file's row
// estimate costs no more than a glance over its bytes.
std::size_t count_line_feeds(std::string_view text) {
  std::size_t count = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    // One bit per line feed; the multiplication sums them into the top byte.
    const std::uint64_t feeds = bytes_equal(load_word(text.data() + i), '\n');
    count += static_cast<std::size_t>(((feeds >> 7) * kOnes) >> 56);
  }
  for (; i < text.size(); ++i) count += text[i] == '\n';
  return count;
}

// The header record, refused when it is wider or longer than a sheet's
// header may be. `text` is the file's first bytes, enough to hold the
// longest header and the byte after it, so a header past the bound is
// refused before the rest of the file is read.
void bound_header(const std::string& path, std::string_view text, char delimiter) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  RecordReader reader(text, delimiter);
  std::vector<std::string_view> fields;
  std::size_t start = 0, end = 0;
  if (!reader.next(fields, start, end, kMaxSheetColumns + 1)) return;
  if (fields.size() > kMaxSheetColumns) throw ReadError{header_too_wide(path)};
  if (end - start > kMaxHeaderBytes) throw ReadError{header_too_long(path, text.substr(start))};
}

}  // namespace

std::string_view whole_records(const std::string& path, std::string_view text, std::size_t most) {
  const std::size_t end = text.find_last_of("\r\n");
  if (end == std::string_view::npos)
    throw ReadError{fmt::format("{}: the first line is longer than the {} bytes read of the file to learn its columns",
                                values::message_text(path),
                                values::format_with_commas(static_cast<std::int64_t>(most)))};
  return text.substr(0, end + 1);
}

void stream_delimited(const std::string& path, char delimiter, RowSink& sink, std::size_t most) {
  const FileBytes bytes =
      read_file_bytes(path, most, [&](std::string_view head) { bound_header(path, head, delimiter); });
  std::string_view text = bytes.view();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (bytes.cut) text = whole_records(path, text, most);

  RecordReader reader(text, delimiter);
  std::size_t start = 0, end = 0, record = 0;
  auto check = [&] {
    ++record;
    if (is_utf8(text.substr(start, end - start))) return;
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
    throw ReadError{
        fmt::format("{}: record {} (line {}) is not valid UTF-8", values::message_text(path), record, line)};
  };

  std::vector<std::string_view> fields;
  if (!reader.next(fields, start, end)) {
    sink.headers({}, 0);
    return;
  }
  check();
  std::vector<std::string> headers(fields.begin(), fields.end());
  name_blank_headers(headers);
  const std::size_t width = headers.size();
  // One row a line is the usual shape: the sink may reserve for it.
  sink.headers(headers, count_line_feeds(text.substr(end)));
  std::size_t padded = 0;
  while (reader.next(fields, start, end, width)) {
    // A first part may end at a line end inside a quoted field: the record
    // it begins goes on past the part, so it is left out with the rest.
    if (bytes.cut && reader.unterminated()) break;
    if (record % kPollRows == 1) eval::RunBudget::poll_here();
    check();
    // A short record's missing cells are "": the one way the table grows
    // past the file's bytes, so the one that is bounded.
    if (fields.size() < width) {
      padded += width - fields.size();
      if (padded > kMaxPaddedCells)
        throw ReadError{fmt::format("{}: records shorter than the header's {} fields leave out more than {} cells",
                                    values::message_text(path), width, kMaxPaddedCells)};
    }
    fields.resize(width);
    sink.row(fields);
  }
}

Cells read_delimited(const std::string& path, char delimiter, std::size_t most) {
  struct Collect final : RowSink {
    Cells cells;
    std::vector<std::uint32_t> numbers;
    void headers(const std::vector<std::string>& names, std::size_t expected_rows) override {
      cells.headers = names;
      cells.reserve_rows(expected_rows);
    }
    void row(std::span<const std::string_view> texts) override {
      numbers.clear();
      for (std::string_view text : texts) numbers.push_back(cells.texts.add(text));
      cells.add_row(numbers);
    }
  } collect;
  try {
    stream_delimited(path, delimiter, collect, most);
  } catch (const WorkbookError& error) {
    throw ReadError{fmt::format("{}: {}", values::message_text(path), error.text)};
  }
  return std::move(collect.cells);
}

}  // namespace zelk::tabular
