// Records and continued strings of an xls workbook stream; see biff_records.h.
#include "files/readers/biff_records.h"

#include <algorithm>

#include "files/readers/little_endian.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/utf16_text.h"

namespace zelk::tabular {

namespace {

[[noreturn]] void truncated() { throw WorkbookError{"an xls record is truncated"}; }

}  // namespace

// A record is a two-byte type, a two-byte length and then that many bytes of data, so `pos_` moves
// by 4 plus the length. A stream of 10 bytes can hold a first record of length 6; length 7 throws.
bool BiffStream::next(BiffRecord& record) {
  // Streams are often padded to a sector with zeros; fewer bytes than a
  // record header are no record.
  if (bytes_.size() - std::min(pos_, bytes_.size()) < 4) return false;
  const std::uint16_t length = le_u16(bytes_, pos_ + 2);
  if (bytes_.size() - pos_ - 4 < length) truncated();
  record.type = le_u16(bytes_, pos_);
  record.data = bytes_.substr(pos_ + 4, length);
  pos_ += 4 + length;
  return true;
}

// The type is peeked at before `next` consumes anything, so the first record of another type is
// left for the caller's next read.
void BiffStream::take_continues(std::vector<std::string_view>& segments) {
  BiffRecord record;
  while (pos_ + 4 <= bytes_.size() && le_u16(bytes_, pos_) == kBiffContinue) {
    next(record);
    segments.push_back(record.data);
  }
}

// Steps over used-up and empty segments, so the view returned holds at least one byte; running out
// throws.
std::string_view ContinuedReader::current() {
  while (segment_ < segments_.size() && pos_ >= segments_[segment_].size()) {
    ++segment_;
    pos_ = 0;
  }
  if (segment_ >= segments_.size()) truncated();
  return segments_[segment_].substr(pos_);
}

bool ContinuedReader::at_end() {
  while (segment_ < segments_.size() && pos_ >= segments_[segment_].size()) {
    ++segment_;
    pos_ = 0;
  }
  return segment_ >= segments_.size();
}

// `pos_` counts within the current segment only: segments of 10 and 5 bytes with `pos_` at 4 leave
// 11. The min stops the subtraction from wrapping.
std::uint64_t ContinuedReader::remaining() const {
  std::uint64_t total = 0;
  for (std::size_t i = segment_; i < segments_.size(); ++i) total += segments_[i].size();
  return total - std::min<std::uint64_t>(total, pos_);
}

std::uint8_t ContinuedReader::u8() {
  const std::uint8_t value = le_u8(current(), 0);
  ++pos_;
  return value;
}

// Reading byte by byte lets a value straddle two segments. The low byte needs its own statement,
// because the operands of `|` have no fixed order of evaluation.
std::uint16_t ContinuedReader::u16() {
  const std::uint16_t low = u8();
  return static_cast<std::uint16_t>(low | (u8() << 8));
}

std::uint32_t ContinuedReader::u32() {
  const std::uint32_t low = u16();
  return low | (static_cast<std::uint32_t>(u16()) << 16);
}

void ContinuedReader::skip(std::uint64_t count) {
  while (count > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, current().size()));
    pos_ += step;
    count -= step;
  }
}

// The header fields must be read in this order: character count, flags, then the run count and
// phonetic size where their flags are set.
std::string ContinuedReader::unicode_string(int count_bytes) {
  std::uint32_t chars = count_bytes == 1 ? u8() : u16();
  const std::uint8_t flags = u8();
  bool two_byte = flags & 0x01;
  const std::uint16_t runs = (flags & 0x08) ? u16() : 0;
  const std::uint32_t phonetic = (flags & 0x04) ? u32() : 0;
  std::string text;
  text.reserve(chars);
  // The pieces make one text: a character whose two units the record
  // boundary splits is one character.
  Utf16Pieces pieces(text);
  while (chars > 0) {
    if (segment_ >= segments_.size()) truncated();
    // `current()` would cross the boundary without reading the flag byte, which would then be
    // taken for text. The width may change here in mid-string.
    if (pos_ >= segments_[segment_].size()) {
      // Characters carried into a CONTINUE record: it starts with a new flag byte.
      if (++segment_ >= segments_.size()) truncated();
      pos_ = 0;
      two_byte = u8() & 0x01;
    }
    const std::string_view here = segments_[segment_].substr(pos_);
    const std::size_t width = two_byte ? 2 : 1;
    // Whole characters only: with 10 left and 7 two-byte bytes, 3 are taken, and the odd byte
    // makes the next pass take 0 and throw.
    const std::size_t take = std::min<std::size_t>(chars, here.size() / width);
    if (take == 0) truncated();
    if (two_byte) {
      pieces.add_utf16le(here.substr(0, take * 2));
    } else {
      pieces.add_latin1(here.substr(0, take));
    }
    pos_ += take * width;
    chars -= static_cast<std::uint32_t>(take);
  }
  pieces.finish();
  // The formatting runs, 4 bytes each, and the phonetic data follow the text. Skipping them leaves
  // the reader at whatever comes next: 2 runs and 12 phonetic bytes skip 20.
  skip(static_cast<std::uint64_t>(runs) * 4 + phonetic);
  return text;
}

}  // namespace zelk::tabular
