// Zip parts and BIFF12 records of an xlsb workbook; see xlsb_parts.h.
#include "files/readers/xlsb_parts.h"

#include <zip.h>

#include <utility>

#include "files/readers/limits.h"
#include "files/readers/little_endian.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/utf16_text.h"
#include "files/readers/zip_archive.h"

namespace zelk::tabular {

namespace {

// Opens a zip archive from a path or from memory and reads its parts, either whole as text or as a
// run of BIFF12 records. XlsbArchive owns the libzip handle. XlsbRecords inflates one part chunk
// by chunk into a buffer, from which `next` cuts each record's type, size and data; the archive
// must stay open meanwhile. read_wide_string then takes counted UTF-16 strings out of such data.
// Reads that fail or find damage throw WorkbookError.
constexpr std::size_t kReadChunk = 64 * 1024;

[[noreturn]] void fail(std::string text) { throw WorkbookError{std::move(text)}; }

}  // namespace

XlsbArchive XlsbArchive::open_file(const std::string& path) {
  std::string failure;
  XlsbArchive archive;
  archive.archive_ = open_zip_file(path, failure);
  if (!archive.archive_) fail(std::move(failure));
  return archive;
}

XlsbArchive XlsbArchive::open_bytes(std::string bytes) {
  XlsbArchive archive;
  // The zip source neither copies nor frees these bytes, so they must outlive the handle. Holding
  // the string on the heap keeps their address the same when the archive is moved.
  archive.bytes_ = std::make_unique<std::string>(std::move(bytes));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.bytes_->data(), archive.bytes_->size(), 0, &error);
  if (source) {
    archive.archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    // libzip takes over the source only when the open succeeds.
    if (!archive.archive_) zip_source_free(source);
  }
  // Copied out before zip_error_fini, which may free the message.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  if (!archive.archive_) fail(std::move(text));
  return archive;
}

// The emptied handle keeps the moved-from archive's destructor from closing what this one now
// owns.
XlsbArchive::XlsbArchive(XlsbArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), bytes_(std::move(other.bytes_)) {}

XlsbArchive::~XlsbArchive() {
  if (archive_) zip_discard(archive_);
}

bool XlsbArchive::has(const std::string& name) const {
  return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

// An absent part gives nullopt, an empty one "". The limit is tested after each chunk, so at most
// 8192 bytes too many are held before the throw.
std::optional<std::string> XlsbArchive::read_text(const std::string& name, std::size_t limit) const {
  if (!has(name)) return std::nullopt;
  zip_file_t* file = zip_fopen(archive_, name.c_str(), ZIP_FL_NOCASE);
  if (!file) fail(zip_strerror(archive_));
  std::string text;
  char chunk[8192];
  zip_int64_t got;
  while ((got = zip_fread(file, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      zip_fclose(file);
      fail("an xlsb part is too large: " + name);
    }
  }
  // The message belongs to the open file, so it is copied before the close.
  std::string error = got < 0 ? zip_file_strerror(file) : "";
  zip_fclose(file);
  if (got < 0) fail(std::move(error));
  return text;
}

XlsbRecords::XlsbRecords(const XlsbArchive& archive, const std::string& name) {
  file_ = zip_fopen(archive.archive_, name.c_str(), ZIP_FL_NOCASE);
  if (!file_) fail("the workbook part " + name + " can't be read: " + zip_strerror(archive.archive_));
  zip_stat_t stat;
  if (zip_stat(archive.archive_, name.c_str(), ZIP_FL_NOCASE, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    stated_size_ = stat.size;
  }
  if (stated_size_ > kMaxInflatedPartBytes) {
    // A constructor that throws gets no destructor call, so the file is closed here. The stated
    // size is merely the archive's claim; fill counts the bytes that really come out.
    zip_fclose(file_);
    file_ = nullptr;
    fail(inflated_too_far(name));
  }
  name_ = name;
}

XlsbRecords::~XlsbRecords() {
  if (file_) zip_fclose(file_);
}

// Makes `wanted` unread bytes available at pos_, or returns false when the part ends first.
// Erasing and resizing invalidate the view `next` last gave out, so a record's data must be used
// or copied before the following call.
bool XlsbRecords::fill(std::size_t wanted) {
  if (buffer_.size() - pos_ >= wanted) return true;
  // Drop what was consumed before growing the buffer.
  buffer_.erase(0, pos_);
  pos_ = 0;
  while (buffer_.size() < wanted && !ended_) {
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kReadChunk);
    const zip_int64_t got = zip_fread(file_, buffer_.data() + old, kReadChunk);
    if (got < 0) {
      buffer_.resize(old);
      fail(zip_file_strerror(file_));
    }
    // A read may bring less than a chunk; the buffer is cut back to what came, and the loop asks
    // again.
    buffer_.resize(old + static_cast<std::size_t>(got));
    if (got == 0) ended_ = true;
    inflated_ += static_cast<std::uint64_t>(got);
    if (inflated_ > kMaxInflatedPartBytes) fail(inflated_too_far(name_));
  }
  return buffer_.size() >= wanted;
}

// Seven bits a byte, lowest first, with the top bit saying that more follow: 9C 01 is 0x1C + (1 <<
// 7) = 156. The part's end is a normal finish only before a record's first byte; elsewhere it
// means truncation.
bool XlsbRecords::read_varint(int max_bytes, std::uint32_t& value, bool at_start) {
  value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    if (!fill(1)) {
      if (at_start && i == 0) return false;
      fail("an xlsb record is truncated");
    }
    const std::uint8_t byte = static_cast<std::uint8_t>(buffer_[pos_++]);
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return true;
  }
  fail("an xlsb record header is damaged");
}

bool XlsbRecords::next(std::uint32_t& type, std::string_view& data) {
  std::uint32_t size = 0;
  if (!read_varint(2, type, true)) return false;
  read_varint(4, size, false);
  // Tested before fill, so a damaged size can't make the buffer grow to match it.
  if (size > kMaxXlsbRecordBytes) fail("an xlsb record is too large");
  if (!fill(size)) fail("an xlsb record is truncated");
  // The view is taken after fill, which may have moved both the buffer and pos_.
  data = std::string_view(buffer_).substr(pos_, size);
  pos_ += size;
  return true;
}

// Returns the offset just past the string, where the record's next field can be read.
std::size_t read_wide_string(std::string_view data, std::size_t at, std::string& out) {
  if (data.size() < at + 4) fail("an xlsb record is truncated");
  // Doubled in 64 bits: a count of 0x80000000 would wrap to 0 in 32 and pass the check below.
  const std::uint64_t bytes = 2ull * le_u32(data, at);
  if (data.size() - at - 4 < bytes) fail("an xlsb record is truncated");
  append_utf16le(out, data.substr(at + 4, bytes));
  return at + 4 + bytes;
}

}  // namespace zelk::tabular
