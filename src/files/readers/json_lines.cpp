// read_json_lines: one JSON object a line, read through the JSON reader's event
// interface so each number's written text is at hand. Headers are the keys in
// order of first appearance (the empty key named by its position, as every
// reader names an empty header); nested arrays and objects become compact
// JSON text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/runtime/run_budget.h"
#include "engine/values/value.h"
#include "files/readers/file_bytes.h"
#include "files/readers/limits.h"
#include "files/readers/readers.h"

namespace zelk::tabular {
namespace {

using json = nlohmann::json;

// A decimal number text reduced to sign, significant digits and the power of
// ten of the last digit, so 1.50 and 1.5 compare equal and 0.1 and 0.10000001 don't.
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
  bool operator==(const Decimal&) const = default;
};

Decimal canonical(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  std::int64_t fraction_digits = 0;
  bool in_fraction = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      in_fraction = true;
    } else if (c >= '0' && c <= '9') {
      d.digits.push_back(c);
      if (in_fraction) ++fraction_digits;
    } else {
      break;
    }
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  d.exponent = exponent - fraction_digits;
  const auto first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) return Decimal{};  // zero, whatever its sign
  d.digits.erase(0, first);
  while (d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
  return d;
}

// The JSON writer's shortest text of the double, unless that names another
// value than the written one (more digits than a double holds): then the
// written digits, so no digit a file holds is lost.
std::string float_text(double value, const std::string& written) {
  std::string shortest = json(value).dump();
  if (canonical(shortest) == canonical(written)) return shortest;
  return written;
}

// The JSON reader's error for a number beyond a double's range (1E400),
// which stops its parse.
constexpr int kNumberOverflow = 406;

// A number too large for a double, as the line writes it, and how many
// string values (keys aside) come before it in the line.
struct LargeNumber {
  std::size_t strings_before = 0;
  std::string text;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line with each number a double can't hold (1E400, -1e999) replaced
// by a string token of the same length, so the reader reads it on and every
// position in the line, and every error's column, stays; `large` gets the
// numbers, to be read back in their place.
std::string without_large_numbers(std::string_view line, std::vector<LargeNumber>& large) {
  std::string patched(line);
  std::size_t strings = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      std::size_t next = end + 1;
      while (next < line.size() && is_space(line[next])) ++next;
      if (next >= line.size() || line[next] != ':') ++strings;  // a value, not a key
      i = end;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      while (end < line.size() && (std::string_view("0123456789+-.eE").find(line[end]) != std::string_view::npos)) ++end;
      const std::string token(line.substr(i, end - i));
      // The reader's own test: strtod overflows to an infinity.
      if (std::isinf(std::strtod(token.c_str(), nullptr)) && token.size() >= 2) {
        large.push_back({strings++, token});
        patched[i] = '"';
        std::fill(patched.begin() + static_cast<std::ptrdiff_t>(i) + 1, patched.begin() + static_cast<std::ptrdiff_t>(end) - 1, '0');
        patched[end - 1] = '"';
      }
      i = end - 1;
    }
  }
  return patched;
}

class LineHandler {
 public:
  // `header_bytes` counts the keys' bytes over every line.
  LineHandler(const std::string& path, std::vector<std::string>& headers,
              std::unordered_map<std::string, std::size_t>& index, std::size_t& header_bytes, TextStore& texts,
              std::span<const LargeNumber> large = {})
      : path_(path), headers_(headers), index_(index), header_bytes_(header_bytes), texts_(texts), large_(large) {}

  // (column, text number) of each member, in the line's order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> row;
  bool not_an_object = false;
  std::string error;
  int error_id = 0;

  bool null() { return scalar("null", ""); }
  bool boolean(bool value) { return scalar(value ? "true" : "false", value ? "true" : "false"); }
  bool number_integer(json::number_integer_t value) {
    const auto text = std::to_string(value);
    return scalar(text, text);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    const auto text = std::to_string(value);
    return scalar(text, text);
  }
  bool number_float(json::number_float_t value, const json::string_t& written) {
    const auto text = float_text(value, written);
    return scalar(text, text);
  }
  bool string(json::string_t& value) {
    // A number too large for a double stood here: it reads as any other
    // number a double can't hold, its written digits.
    if (next_large_ < large_.size() && large_[next_large_].strings_before == strings_++) {
      const std::string& text = large_[next_large_++].text;
      return scalar(text, text);
    }
    if (depth_ == 1) return set(std::move(value));
    return scalar(json(value).dump(), "");
  }
  bool binary(json::binary_t&) { return true; }  // never produced by JSON text

  bool start_object(std::size_t) { return open('{'); }
  bool end_object() { return close('}'); }
  bool start_array(std::size_t) { return open('['); }
  bool end_array() { return close(']'); }

  bool key(json::string_t& name) {
    if (depth_ == 1) {
      auto [it, added] = index_.try_emplace(name, headers_.size());
      if (added) {
        // The keys are the header: bounded as a sheet's header is.
        if (headers_.size() == kMaxSheetColumns) throw ReadError{header_too_wide(path_)};
        header_bytes_ += name.size();
        if (header_bytes_ > kMaxHeaderBytes)
          throw ReadError{header_too_long(path_, headers_.empty() ? std::string_view(name) : headers_.front())};
        headers_.push_back(name);
      }
      column_ = it->second;
      return true;
    }
    comma();
    nested_ += json(name).dump();
    nested_ += ':';
    after_key_ = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& exception) {
    error = exception.what();
    error_id = exception.id;
    return false;
  }

 private:
  // A value: a member of the line's object gets its cell text, one inside a
  // nested array or object adds its JSON text.
  bool scalar(std::string_view nested_text, std::string_view cell) {
    if (depth_ == 0) return not_object();
    if (depth_ == 1) return set(cell);
    comma();
    nested_ += nested_text;
    return true;
  }
  bool set(std::string_view text) {
    row.emplace_back(static_cast<std::uint32_t>(column_), texts_.add(text));
    return true;
  }
  bool open(char bracket) {
    if (depth_ == 0) {
      if (bracket != '{') return not_object();
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) {
      nested_.clear();
      first_ = true;
      after_key_ = false;
    }
    comma();
    nested_ += bracket;
    first_ = true;
    ++depth_;
    return true;
  }
  bool close(char bracket) {
    --depth_;
    if (depth_ == 0) return true;
    nested_ += bracket;
    first_ = false;
    if (depth_ == 1) set(nested_);
    return true;
  }
  void comma() {
    if (after_key_) {
      after_key_ = false;
      first_ = false;
      return;
    }
    if (!first_) nested_ += ',';
    first_ = false;
  }
  bool not_object() {
    not_an_object = true;
    return false;
  }

  const std::string& path_;
  std::vector<std::string>& headers_;
  std::unordered_map<std::string, std::size_t>& index_;
  std::size_t& header_bytes_;
  TextStore& texts_;
  std::span<const LargeNumber> large_;
  std::size_t next_large_ = 0;
  std::size_t strings_ = 0;  // string values met so far
  std::size_t depth_ = 0;
  std::size_t column_ = 0;
  std::string nested_;
  bool first_ = true;  // no value yet in the innermost nested array or object
  bool after_key_ = false;
};

// The JSON reader's text without its exception tag; within one line "line 1"
// says nothing, so only the column stays. The reader quotes the bytes it
// last read, which need not be UTF-8: each byte that isn't is shown as
// U+FFFD, so the message stays valid text.
std::string reader_text(std::string text) {
  if (text.starts_with("[json.exception.")) {
    const auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  const std::string_view line_one = "at line 1, column ";
  if (const auto at = text.find(line_one); at != std::string::npos) text.replace(at, line_one.size(), "at column ");
  return valid_utf8(text);
}

// The lines' objects as a table: each member's text numbered as it is met,
// the rows built once every line is read, when the header is known.
Cells read_objects(const std::string& path, std::size_t most) {
  const FileBytes bytes = read_file_bytes(path, most);
  Cells cells;
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> objects;

  std::string_view rest = bytes.view();
  if (bytes.cut) rest = whole_records(path, rest, most);
  std::size_t header_bytes = 0;
  for (std::size_t number = 1; !rest.empty(); ++number) {
    if (number % kPollRows == 1) eval::RunBudget::poll_here();
    const auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (trim_ascii(line).empty()) continue;

    LineHandler first(path, cells.headers, index, header_bytes, cells.texts);
    bool ok = json::sax_parse(line.begin(), line.end(), &first, json::input_format_t::json, true);
    LineHandler* handler = &first;
    std::vector<LargeNumber> large;
    std::optional<LineHandler> again;
    if (!ok && first.error_id == kNumberOverflow) {
      // Read again with the large numbers read in their written digits.
      const std::string patched = without_large_numbers(line, large);
      handler = &again.emplace(path, cells.headers, index, header_bytes, cells.texts, large);
      ok = json::sax_parse(patched.begin(), patched.end(), handler, json::input_format_t::json, true);
    }
    if (handler->not_an_object)
      throw ReadError{fmt::format("{}: line {}: each line must be a JSON object", values::message_text(path), number)};
    if (!ok)
      throw ReadError{fmt::format("{}: line {}: {}", values::message_text(path), number, reader_text(handler->error))};
    objects.push_back(std::move(handler->row));
  }

  name_blank_headers(cells.headers);
  // A key an object lacks reads as "": the one way the table grows past the
  // file's bytes (lines of distinct keys make keys times lines), so the one
  // that is bounded, before any row is built.
  const std::size_t width = cells.headers.size();
  std::size_t present = 0;
  for (const auto& object : objects) present += object.size();
  if (width != 0 && objects.size() > (kMaxPaddedCells + present) / width)
    throw ReadError{fmt::format("{}: {} lines with {} distinct keys leave more than {} cells empty",
                                values::message_text(path), objects.size(), width, kMaxPaddedCells)};
  cells.reserve_rows(objects.size());
  std::vector<std::uint32_t> row;
  for (auto& object : objects) {
    row.assign(width, 0);
    for (const auto& [column, number] : object) row[column] = number;  // a repeated key: the last wins
    cells.add_row(row);
    object = {};
  }
  return cells;
}

}  // namespace

Cells read_json_lines(const std::string& path, std::size_t most) {
  try {
    return read_objects(path, most);
  } catch (const WorkbookError& error) {
    throw ReadError{fmt::format("{}: {}", values::message_text(path), error.text)};
  }
}

}  // namespace zelk::tabular
