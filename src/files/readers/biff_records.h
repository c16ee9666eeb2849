// The record layer of an xls workbook stream: records of a 16-bit type and a
// 16-bit length, and the strings stored in them, which may run on into the
// CONTINUE records that follow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::tabular {

struct BiffRecord {
  std::uint16_t type = 0;
  std::string_view data;
};

inline constexpr std::uint16_t kBiffContinue = 0x003C;

class BiffStream {
 public:
  explicit BiffStream(std::string_view bytes) : bytes_(bytes) {}

  // The next record, or false at the end of the stream. Throws
  // `WorkbookError` when a record's length runs past the end.
  bool next(BiffRecord& record);
  // The data of the CONTINUE records that follow, consumed.
  void take_continues(std::vector<std::string_view>& segments);
  void seek(std::size_t offset) { pos_ = offset; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Reads across the data of a record and its CONTINUE records. Every read
// checks the bytes are there and throws `WorkbookError` when they are not.
class ContinuedReader {
 public:
  explicit ContinuedReader(std::vector<std::string_view> segments) : segments_(std::move(segments)) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  void skip(std::uint64_t count);
  bool at_end();
  std::uint64_t remaining() const;

  // A string whose character count has `count_bytes` (1 or 2) bytes, then a
  // flag byte (one- or two-byte characters, formatting runs, phonetic data).
  // When the characters run into the next record, that record starts with a
  // fresh flag byte saying how the rest is stored.
  std::string unicode_string(int count_bytes);

 private:
  std::string_view current();

  std::vector<std::string_view> segments_;
  std::size_t segment_ = 0;
  std::size_t pos_ = 0;
};

}  // namespace zelk::tabular
