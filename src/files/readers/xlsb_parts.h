// The zip side of the xlsb reader: a workbook archive opened with libzip, its
// parts read as streams of BIFF12 records (a type and a length, each a
// little-endian number of 7-bit groups) without holding a whole part in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace zelk::tabular {

class XlsbArchive {
 public:
  // Throws `WorkbookError` when the file is no readable zip archive.
  static XlsbArchive open_file(const std::string& path);
  static XlsbArchive open_bytes(std::string bytes);
  XlsbArchive(XlsbArchive&&) noexcept;
  ~XlsbArchive();

  // Part names compare ignoring case, as the package format has them.
  bool has(const std::string& name) const;
  // A small part (relationships) whole, at most `limit` bytes; none when missing.
  std::optional<std::string> read_text(const std::string& name, std::size_t limit) const;

 private:
  friend class XlsbRecords;
  XlsbArchive() = default;
  zip* archive_ = nullptr;
  std::unique_ptr<std::string> bytes_;  // the archive's bytes, when opened from memory
};

// The records of one part, in order.
class XlsbRecords {
 public:
  // Throws `WorkbookError` when the part is missing or can't be opened.
  XlsbRecords(const XlsbArchive& archive, const std::string& name);
  ~XlsbRecords();
  XlsbRecords(const XlsbRecords&) = delete;
  XlsbRecords& operator=(const XlsbRecords&) = delete;

  // The part's size as its archive states it (0 when unknown): a hint only.
  std::uint64_t stated_size() const { return stated_size_; }

  // The next record, or false at the end of the part. `data` stays valid
  // until the next call. Throws `WorkbookError` on a truncated record.
  bool next(std::uint32_t& type, std::string_view& data);

 private:
  bool fill(std::size_t wanted);  // at least `wanted` bytes after pos_, if the part has them
  bool read_varint(int max_bytes, std::uint32_t& value, bool at_start);

  zip_file* file_ = nullptr;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  std::uint64_t stated_size_ = 0;
  std::uint64_t inflated_ = 0;  // bounded by kMaxInflatedPartBytes
  std::string name_;
};

// A BIFF12 wide string (a 32-bit character count, then UTF-16LE) at `at`,
// appended as UTF-8; returns the offset after it. Throws `WorkbookError` when
// the record is too short for it.
std::size_t read_wide_string(std::string_view data, std::size_t at, std::string& out);

}  // namespace zelk::tabular
