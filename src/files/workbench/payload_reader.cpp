// A JSON reader made for one document shape. General JSON libraries keep the
// last of two equal keys or accept a byte-order mark; this one refuses both,
// reads each object in the payload either as an object or as the array of
// its field values, and skips unknown keys with their values (still checked
// as JSON). It asks the budget of the work it serves (a check) whether to
// go on as it reads arrays, as the data file readers do.
#include "files/workbench/payload_reader.h"

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/runtime/run_budget.h"
#include "engine/schema/limits.h"
#include "engine/values/unicode.h"
#include "files/workbench/limits.h"
#include "files/workbench/workbench_file.h"

namespace zelk::table_workbench {

namespace {

constexpr uint64_t kMaxVersion = UINT32_MAX;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // document = white space, payload, white space, end.
  TablePayload document() {
    TablePayload payload = payload_value();
    skip_white_space();
    if (pos_ < text_.size()) fail_here("trailing characters");
    return payload;
  }

 private:
  // --- errors --------------------------------------------------------------

  // At the bytes read so far: the column counts the current line's bytes.
  [[noreturn]] void fail(std::string_view what) const { fail_at(what, pos_); }
  // At the byte about to be read, counted as read.
  [[noreturn]] void fail_here(std::string_view what) const {
    fail_at(what, pos_ < text_.size() ? pos_ + 1 : pos_);
  }
  [[noreturn]] void fail_at(std::string_view what, size_t at) const {
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    throw WorkbenchError{fmt::format("{} at line {} column {}", what, line, at - line_start)};
  }

  // "invalid type: string \"x\", expected a string" and the like, for the
  // value that starts here; the value is read to describe it.
  [[noreturn]] void wrong_type(std::string_view expected) {
    const std::string found = describe_value();
    fail(fmt::format("invalid type: {}, expected {}", found, expected));
  }

  // --- structure -----------------------------------------------------------

  void skip_white_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  // The next byte after white space; an end of text is refused as `eof`.
  char peek(std::string_view eof) {
    skip_white_space();
    if (pos_ >= text_.size()) fail(eof);
    return text_[pos_];
  }

  // Once every kPollRows elements or members of one array or object (the
  // `i`th read): a check that opens the file stops here once past its
  // time. Every long list polls, and an element costs one test.
  static void poll(size_t i) {
    if (i % kPollRows == kPollRows - 1) eval::RunBudget::poll_here();
  }

  void enter() {
    if (++depth_ > kMaxJsonDepth) fail_here("recursion limit exceeded");
  }
  void leave() { --depth_; }

  // object = "{" [member ("," member)*] "}"; member = string ":" value.
  // `on_member(key)` reads the member's value.
  template <class OnMember>
  void members(OnMember&& on_member) {
    enter();
    ++pos_;  // "{"
    if (peek("EOF while parsing an object") == '}') {
      ++pos_;
      leave();
      return;
    }
    for (size_t i = 0;; ++i) {
      poll(i);
      if (peek("EOF while parsing an object") != '"') fail_here("key must be a string");
      const std::string key = string_value();
      if (peek("EOF while parsing an object") != ':') fail_here("expected `:`");
      ++pos_;
      on_member(key);
      const char c = peek("EOF while parsing an object");
      ++pos_;
      if (c == '}') break;
      if (c != ',') fail("expected `,` or `}`");
      if (peek("EOF while parsing an object") == '}') fail_here("trailing comma");
    }
    leave();
  }

  // array = "[" [value ("," value)*] "]". `on_element(index)` reads the
  // element.
  template <class OnElement>
  void elements(OnElement&& on_element) {
    enter();
    ++pos_;  // "["
    if (peek("EOF while parsing a list") == ']') {
      ++pos_;
      leave();
      return;
    }
    for (size_t i = 0;; ++i) {
      poll(i);
      on_element(i);
      const char c = peek("EOF while parsing a list");
      ++pos_;
      if (c == ']') break;
      if (c != ',') fail("expected `,` or `]`");
      if (peek("EOF while parsing a list") == ']') fail_here("trailing comma");
    }
    leave();
  }

  // A field given twice is refused; `seen` marks the ones read.
  void first_time(bool& seen, std::string_view field) {
    if (seen) fail(fmt::format("duplicate field `{}`", field));
    seen = true;
  }

  // --- the payload ---------------------------------------------------------

  // TablePayload: {version, state}, both required, or [version, state].
  TablePayload payload_value() {
    TablePayload payload;
    const char c = peek("EOF while parsing a value");
    if (c == '{') {
      bool has_version = false, has_state = false;
      members([&](const std::string& key) {
        if (key == "version") {
          first_time(has_version, "version");
          payload.version = version_value();
        } else if (key == "state") {
          first_time(has_state, "state");
          payload.state = state_value();
        } else {
          skip_value();
        }
      });
      if (!has_version) fail("missing field `version`");
      if (!has_state) fail("missing field `state`");
    } else if (c == '[') {
      size_t count = 0;
      elements([&](size_t i) {
        if (i == 0) payload.version = version_value();
        else if (i == 1) payload.state = state_value();
        else fail_here("trailing characters");
        count = i + 1;
      });
      if (count < 2) fail(fmt::format("invalid length {}, expected struct TablePayload with 2 elements", count));
    } else {
      wrong_type("struct TablePayload");
    }
    return payload;
  }

  // TableEditorState: {schema?, rows?} or [schema?, rows?].
  TableEditorState state_value() {
    TableEditorState state;
    const char c = peek("EOF while parsing a value");
    if (c == '{') {
      bool has_schema = false, has_rows = false;
      members([&](const std::string& key) {
        if (key == "schema") {
          first_time(has_schema, "schema");
          state.schema = schema_value();
        } else if (key == "rows") {
          first_time(has_rows, "rows");
          state.rows = rows_value();
        } else {
          skip_value();
        }
      });
    } else if (c == '[') {
      elements([&](size_t i) {
        if (i == 0) state.schema = schema_value();
        else if (i == 1) state.rows = rows_value();
        else fail_here("trailing characters");
      });
    } else {
      wrong_type("struct TableEditorState");
    }
    return state;
  }

  std::vector<ColumnSpec> schema_value() {
    std::vector<ColumnSpec> schema;
    if (peek("EOF while parsing a value") != '[') wrong_type("a sequence");
    elements([&](size_t) { schema.push_back(column_value()); });
    return schema;
  }

  std::vector<std::vector<std::string>> rows_value() {
    std::vector<std::vector<std::string>> rows;
    if (peek("EOF while parsing a value") != '[') wrong_type("a sequence");
    elements([&](size_t) {
      std::vector<std::string>& row = rows.emplace_back();
      if (peek("EOF while parsing a value") != '[') wrong_type("a sequence");
      elements([&](size_t) { row.push_back(text_value()); });
    });
    return rows;
  }

  // ColumnSpec: {name, type, formula?} or [name, type, formula?].
  ColumnSpec column_value() {
    ColumnSpec column;
    const char c = peek("EOF while parsing a value");
    if (c == '{') {
      bool has_name = false, has_type = false, has_formula = false;
      members([&](const std::string& key) {
        if (key == "name") {
          first_time(has_name, "name");
          column.name = text_value();
        } else if (key == "type") {
          first_time(has_type, "type");
          column.type = text_value();
        } else if (key == "formula") {
          first_time(has_formula, "formula");
          column.formula = text_value();
        } else {
          skip_value();
        }
      });
      if (!has_name) fail("missing field `name`");
      if (!has_type) fail("missing field `type`");
    } else if (c == '[') {
      size_t count = 0;
      elements([&](size_t i) {
        if (i >= 3) fail_here("trailing characters");
        std::string text = text_value();
        (i == 0 ? column.name : i == 1 ? column.type : column.formula) = std::move(text);
        count = i + 1;
      });
      if (count < 2) fail(fmt::format("invalid length {}, expected struct ColumnSpec with 3 elements", count));
    } else {
      wrong_type("struct ColumnSpec");
    }
    return column;
  }

  // version: an integer from 0 to 2^32 - 1.
  uint32_t version_value() {
    const char c = peek("EOF while parsing a value");
    if (c != '-' && !is_digit(c)) wrong_type("u32");
    const Number number = number_value();
    if (number.floating)
      fail(fmt::format("invalid type: floating point `{}`, expected u32", values::message_text(number.text)));
    if (number.negative || number.magnitude > kMaxVersion)
      fail(fmt::format("invalid value: integer `{}`, expected u32", values::message_text(number.text)));
    return static_cast<uint32_t>(number.magnitude);
  }

  std::string text_value() {
    if (peek("EOF while parsing a value") != '"') wrong_type("a string");
    return string_value();
  }

  // --- values ----------------------------------------------------------------

  void skip_value() {
    switch (peek("EOF while parsing a value")) {
      case '{': members([&](const std::string&) { skip_value(); }); return;
      case '[': elements([&](size_t) { skip_value(); }); return;
      case '"': string_value(); return;
      default: scalar_value(); return;
    }
  }

  // The unexpected value's description, as "invalid type" shows it.
  std::string describe_value() {
    switch (peek("EOF while parsing a value")) {
      case '{': skip_value(); return "map";
      case '[': skip_value(); return "sequence";
      case '"': return fmt::format("string {}", values::debug_quoted(string_value()));
      default: return scalar_value();
    }
  }

  // true, false, null or a number: its description.
  std::string scalar_value() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_).starts_with(word)) {
        pos_ += word.size();
        return word == "null" ? std::string(word) : fmt::format("boolean `{}`", word);
      }
    }
    const char c = text_[pos_];
    if (c != '-' && !is_digit(c)) fail_here("expected value");
    const Number number = number_value();
    return fmt::format("{} `{}`", number.floating ? "floating point" : "integer", values::message_text(number.text));
  }

  struct Number {
    std::string_view text;
    bool negative = false;
    bool floating = false;  // a fraction, an exponent, or beyond 64 bits
    uint64_t magnitude = 0;
  };

  // number = "-"? ("0" | [1-9][0-9]*) ("." [0-9]+)? ([eE] [+-]? [0-9]+)?
  Number number_value() {
    Number number;
    const size_t start = pos_;
    if (text_[pos_] == '-') {
      number.negative = true;
      ++pos_;
    }
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
      if (pos_ == from) fail_here(pos_ < text_.size() ? "invalid number" : "EOF while parsing a value");
      return text_.substr(from, pos_ - from);
    };
    const std::string_view whole = digits();
    if (whole.size() > 1 && whole.front() == '0') fail("invalid number");
    for (char d : whole) {
      const uint64_t digit = static_cast<uint64_t>(d - '0');
      if (number.magnitude > (UINT64_MAX - digit) / 10) number.floating = true;
      number.magnitude = number.magnitude * 10 + digit;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      digits();
      number.floating = true;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      digits();
      number.floating = true;
    }
    number.text = text_.substr(start, pos_ - start);
    return number;
  }

  // string = '"' (character | escape)* '"', no raw control characters.
  std::string string_value() {
    std::string out;
    ++pos_;  // '"'
    for (;;) {
      const size_t run = pos_;
      while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
             static_cast<unsigned char>(text_[pos_]) >= 0x20)
        ++pos_;
      out.append(text_.substr(run, pos_ - run));
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      switch (text_[pos_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': values::unicode::append_utf8(out, escaped_code_point()); break;
        default: fail("invalid escape");
      }
    }
  }

  // After "\u": four hexadecimal digits, a surrogate pair written as two
  // escapes read as one character.
  char32_t escaped_code_point() {
    const char32_t first = hex4();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (!text_.substr(pos_).starts_with("\\u")) fail("unexpected end of hex escape");
    pos_ += 2;
    const char32_t second = hex4();
    if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  char32_t hex4() {
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      const char c = text_[pos_++];
      uint32_t digit = 0;
      if (is_digit(c)) digit = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
      else fail("invalid escape");
      value = value * 16 + digit;
    }
    return value;
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t depth_ = 0;
};

}  // namespace

TablePayload read_payload(std::string_view text) { return Reader(text).document(); }

}  // namespace zelk::table_workbench
