// The delimited layout: a header record, one record per row, fields quoted
// only when they must be, records ended by a line feed.
//
// A save touches every cell, so what a cell costs is settled once a column:
// a loaded table's compact columns are written from their words and text
// codes without making a value a cell, the field of each distinct text of
// a coded column is made once, and every field is written in place into a
// buffer of the writer's own, which goes to the sink a write buffer's worth
// at a time, at the end of a record.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/functions/saving.h"
#include "files/workbench/workbench_file.h"

namespace zelk::file_bridge {

namespace {

using values::TypedCells;
using values::Value;

// The most bytes an int's text takes: a sign and 19 digits.
constexpr size_t kIntTextBytes = 20;
// Room beyond a write buffer's worth, so that a record of ordinary cells
// never makes the buffer grow.
constexpr size_t kRecordRoomBytes = size_t{16} << 10;
// A short field made ahead is copied as this many bytes, a fixed copy
// being cheaper than one of the field's own length: where it is kept,
// that many bytes can be read from its start.
constexpr size_t kPaddedBytes = 16;

// A byte a reader may trim from the end of an unquoted field: white space,
// and with it every other control, which quotes keep alike.
bool at_risk(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Which fields go in double quotes: those that hold the delimiter, a double
// quote, a carriage return or a line feed, or begin or end with white space
// (or another control), which only quotes keep.
class Quoting {
 public:
  explicit Quoting(char delimiter) {
    for (const char c : {'"', '\r', '\n', delimiter}) special_[static_cast<unsigned char>(c)] = true;
  }

  // The most bytes a field of `size` bytes is written as: in quotes, each
  // of its bytes a doubled quote.
  static size_t most_bytes(size_t size) { return 2 * size + 2; }
  // Writes the field at `at`, in double quotes (inner ones doubled) when it
  // needs them; returns its end. `at` has room for most_bytes.
  char* write_field(char* at, std::string_view field) const {
    if (!needs_quotes(field)) return std::copy(field.begin(), field.end(), at);
    *at++ = '"';
    for (const char c : field) {
      if (c == '"') *at++ = '"';
      *at++ = c;
    }
    *at++ = '"';
    return at;
  }

 private:
  bool needs_quotes(std::string_view field) const {
    if (field.empty()) return false;
    if (at_risk(field.front()) || at_risk(field.back())) return true;
    return std::any_of(field.begin(), field.end(), [&](char c) { return special_[static_cast<unsigned char>(c)]; });
  }

  std::array<bool, 256> special_{};
};

// The bytes of the records being written, gathered in place.
class Output {
 public:
  // The bytes are written before they are read: none is cleared first.
  explicit Output(FileSink& sink)
      : sink_(sink), capacity_(kWriteBufferBytes + kRecordRoomBytes),
        buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

  // Room for `n` more bytes at the end; what is written there counts once
  // advance() is given its end.
  char* room(size_t n) {
    if (capacity_ - used_ < n) [[unlikely]]
      grow(n);
    return buffer_.get() + used_;
  }
  void advance(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void append(std::string_view bytes) {
    char* at = room(bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // `size` bytes from `bytes`, from which kPaddedBytes can be read.
  void append_padded(const char* bytes, size_t size) {
    if (size > kPaddedBytes) return append({bytes, size});
    std::memcpy(room(kPaddedBytes), bytes, kPaddedBytes);
    used_ += size;
  }
  void append_field(const Quoting& quoting, std::string_view field) {
    advance(quoting.write_field(room(Quoting::most_bytes(field.size())), field));
  }
  size_t size() const { return used_; }

  // Ends a record; one in which nothing was written is "" so that it still
  // reads back as a record. A write buffer's worth then goes to the sink.
  void end_record(size_t record_start) {
    if (used_ == record_start) append("\"\"");
    put('\n');
    if (used_ >= kWriteBufferBytes) flush();
  }
  void flush() {
    sink_.write(std::span(reinterpret_cast<const uint8_t*>(buffer_.get()), used_));
    used_ = 0;
  }

 private:
  // Only a record with a long text gets here.
  void grow(size_t n) {
    capacity_ = std::max(capacity_ * 2, used_ + n);
    auto larger = std::make_unique_for_overwrite<char[]>(capacity_);
    std::memcpy(larger.get(), buffer_.get(), used_);
    buffer_ = std::move(larger);
  }

  FileSink& sink_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// The fields of a coded text column's distinct texts: each made (in quotes
// when it must be) the first time a row asks for it, then only copied. They
// lie side by side in one text, near at hand where the texts themselves
// are scattered over the column's dictionary.
class CodedFields {
 public:
  CodedFields(const std::vector<Value>& dictionary, const Quoting& quoting)
      : dictionary_(dictionary), quoting_(quoting), spans_(dictionary.size(), Span{0, kNotMade}) {}

  void write(Output& out, uint32_t code) {
    Span& span = spans_[code];
    if (span.size == kNotMade && !make(span, code)) {
      unmade_written_ = true;
      return out.append_field(quoting_, dictionary_[code].as_text());
    }
    out.append_padded(fields_.data() + span.offset, span.size);
  }

  // Whether each code's text is one a load trims, once the column is
  // written; empty when none is. A text with white space at an end was
  // given quotes, so only those texts (and any written without being made)
  // are looked at.
  [[gnu::noinline]] std::vector<bool> trimmed_codes() const {
    std::vector<bool> trimmed;
    for (size_t code = 0; code < spans_.size(); ++code) {
      const Span& span = spans_[code];
      if (span.size == kNotMade ? !unmade_written_ : span.size == 0 || fields_[span.offset] != '"') continue;
      if (!trimmed_on_load(dictionary_[code].as_text())) continue;
      if (trimmed.empty()) trimmed.resize(spans_.size());
      trimmed[code] = true;
    }
    return trimmed;
  }

 private:
  struct Span {
    uint32_t offset;
    uint32_t size;
  };
  static constexpr uint32_t kNotMade = UINT32_MAX;

  // Adds the code's field after the others; false when they would pass
  // what a span can say, and the field is made afresh each time instead.
  bool make(Span& span, uint32_t code) {
    const std::string_view text = dictionary_[code].as_text();
    const size_t start = made_;
    if (start + Quoting::most_bytes(text.size()) + kPaddedBytes >= kNotMade) return false;
    // The fields are followed by kPaddedBytes that belong to none.
    fields_.resize(start + Quoting::most_bytes(text.size()) + kPaddedBytes);
    made_ = static_cast<size_t>(quoting_.write_field(fields_.data() + start, text) - fields_.data());
    fields_.resize(made_ + kPaddedBytes);
    span = Span{static_cast<uint32_t>(start), static_cast<uint32_t>(made_ - start)};
    return true;
  }

  const std::vector<Value>& dictionary_;
  const Quoting& quoting_;
  std::vector<Span> spans_;  // by code
  std::string fields_;
  size_t made_ = 0;  // the fields' bytes in `fields_`
  bool unmade_written_ = false;  // a field was written without being made
};

// The texts of the days a date column wrote lately, each in the place of
// its day in a small table: a column of dates mostly repeats a few years'
// worth of days, each of which then costs a copy, not its calendar
// arithmetic.
class DateFields {
 public:
  DateFields() { entries_.fill(Entry{kNoDay, 0, {}}); }

  void write(Output& out, int64_t days) {
    Entry& entry = entries_[static_cast<uint64_t>(days) % kEntries];
    if (entry.days != days) {
      entry.days = static_cast<int32_t>(days);
      entry.size = static_cast<uint8_t>(values::Date::from_days(days)->write_to(entry.text) - entry.text);
    }
    out.append_padded(entry.text, entry.size);
  }

 private:
  // Five years of consecutive days fall in distinct places.
  static constexpr size_t kEntries = 2048;
  // Every date's day number fits 32 bits; this one is no date's.
  static constexpr int32_t kNoDay = INT32_MIN;
  static_assert(values::Date::min().days_since_epoch() > kNoDay &&
                values::Date::max().days_since_epoch() < INT32_MAX);
  static_assert(values::Date::kTextBytes <= kPaddedBytes);
  struct Entry {
    int32_t days;
    uint8_t size;
    char text[kPaddedBytes];
  };
  std::array<Entry, kEntries> entries_;
};

// How one column's cells are written, settled before its first cell.
class ColumnFields {
 public:
  ColumnFields(const values::ColumnStore& column, const Quoting& quoting, std::string_view file_kind)
      : quoting_(quoting), file_kind_(file_kind), typed_(column.typed()) {
    if (typed_ == nullptr) {
      cells_ = column.cells().data();
      return;
    }
    form_ = typed_->form();
    blanks_ = typed_->has_blanks();
    words_ = typed_->words();
    codes_ = typed_->codes();
    if (form_ == TypedCells::Form::Text) coded_.emplace(typed_->dictionary(), quoting);
    if (form_ == TypedCells::Form::Date) dates_ = std::make_unique<DateFields>();
  }

  // The first of `rows` rows whose text a load trims (white space at its
  // ends), once they are written: a plain column's noted as its texts are
  // written, a coded column's told afterwards by the fields made of its
  // texts, so its writing pays nothing for it.
  [[gnu::noinline]] std::optional<uint64_t> first_trimmed(size_t rows) const {
    if (typed_ == nullptr) return trimmed_ < rows ? std::optional<uint64_t>(trimmed_) : std::nullopt;
    if (!coded_) return std::nullopt;
    const std::vector<bool> trimmed = coded_->trimmed_codes();
    if (trimmed.empty()) return std::nullopt;
    for (size_t r = 0; r < rows; ++r)
      if (trimmed[codes_[r]] && !(blanks_ && typed_->is_blank(r))) return r;
    return std::nullopt;
  }

  // The row's field: nothing for a blank, else its cell text. Throws
  // WorkbenchError for a value the file can't hold.
  void write(Output& out, size_t row) {
    if (typed_ == nullptr) return write_value(out, cells_[row], row);
    if (blanks_ && typed_->is_blank(row)) return;
    switch (form_) {
      case TypedCells::Form::Int: return write_int(out, words_[row]);
      case TypedCells::Form::Date: return dates_->write(out, words_[row]);
      case TypedCells::Form::Decimal: {
        const int64_t mantissa = words_[row];
        const auto bits = static_cast<uint64_t>(mantissa);
        char* at = out.room(table_workbench::kDecimalCellTextBytes);
        return out.advance(table_workbench::write_decimal_cell_text(at, mantissa < 0 ? uint64_t{0} - bits : bits,
                                                                    typed_->scale_at(row), mantissa < 0));
      }
      case TypedCells::Form::Text: return coded_->write(out, codes_[row]);
    }
  }

 private:
  static void write_int(Output& out, int64_t v) {
    char* at = out.room(kIntTextBytes);
    out.advance(std::to_chars(at, at + kIntTextBytes, v).ptr);
  }

  // A plain cell: the kinds a table mostly holds written in place, the
  // rest through their cell text.
  void write_value(Output& out, const Value& v, size_t row) {
    if (v.is_blank()) return;
    if (v.is_text()) {
      const std::string_view text = v.as_text();
      if (trimmed_on_load(text) && row < trimmed_) [[unlikely]]
        trimmed_ = row;
      return out.append_field(quoting_, text);
    }
    if (v.is_int()) return write_int(out, v.as_int());
    if (v.is_decimal()) {
      char* at = out.room(table_workbench::kDecimalCellTextBytes);
      return out.advance(table_workbench::write_decimal_cell_text(at, v.as_decimal()));
    }
    if (v.is(values::Kind::Date)) return out.advance(v.as_date().write_to(out.room(values::Date::kTextBytes)));
    const std::string text = table_workbench::untyped_cell_text(v, file_kind_);
    if (trimmed_on_load(text) && row < trimmed_) [[unlikely]]
      trimmed_ = row;
    out.append_field(quoting_, text);
  }

  const Quoting& quoting_;
  std::string_view file_kind_;
  const TypedCells* typed_;
  // Plain cells, or the compact form's parts.
  const Value* cells_ = nullptr;
  TypedCells::Form form_ = TypedCells::Form::Int;
  bool blanks_ = false;
  const int64_t* words_ = nullptr;
  const uint32_t* codes_ = nullptr;
  std::optional<CodedFields> coded_;
  std::unique_ptr<DateFields> dates_;
  size_t trimmed_ = SIZE_MAX;  // a plain column's first row a load trims, as it is written
};

}  // namespace

void write_delimited(const values::Table& table, char delimiter, FileSink& sink,
                     std::vector<std::optional<uint64_t>>* trimmed) {
  const Quoting quoting(delimiter);
  const std::string_view file_kind = delimiter == '\t' ? "TSV file" : "CSV file";
  Output out(sink);
  for (size_t k = 0; k < table.schema.size(); ++k) {
    if (k > 0) out.put(delimiter);
    out.append_field(quoting, table.schema[k].first);
  }
  out.end_record(0);
  std::vector<ColumnFields> columns;
  columns.reserve(table.columns.size());
  for (const values::ColumnStore& column : table.columns) columns.emplace_back(column, quoting, file_kind);
  const uint64_t rows = table.row_count();
  uint64_t r = 0;
  size_t k = 0;
  try {
    for (; r < rows; ++r) {
      const size_t start = out.size();
      for (k = 0; k < columns.size(); ++k) {
        if (k > 0) out.put(delimiter);
        columns[k].write(out, r);
      }
      out.end_record(start);
    }
  } catch (const table_workbench::WorkbenchError& error) {
    throw table_workbench::refused_cell(table.schema[k].first, r, error.text);
  }
  out.flush();
  if (trimmed != nullptr) {
    trimmed->clear();
    for (const ColumnFields& column : columns) trimmed->push_back(column.first_trimmed(rows));
  }
}

std::string delimited_text(const values::Table& table, char delimiter) {
  FileSink sink;
  write_delimited(table, delimiter, sink);
  return std::move(sink.text());
}

std::optional<std::string> save_delimited(const values::Table& table, const std::filesystem::path& path,
                                          char delimiter, const FileWriter& writer,
                                          std::vector<std::optional<uint64_t>>* trimmed) {
  return save_text(path, [&](FileSink& sink) { write_delimited(table, delimiter, sink, trimmed); }, writer);
}

}  // namespace zelk::file_bridge
