// Whole-file reads for the readers that hold a file's bytes: the delimited
// and JSON-lines readers and the xls reader.
#include "files/readers/file_bytes.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/formatting/format.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"
#include "files/readers/cells.h"
#include "files/readers/sheet_cells.h"

namespace zelk::tabular {
namespace {

// The most bytes one read asks the system for: a piece takes well under a
// millisecond, and the work's budget is asked between pieces.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

std::string with_commas(std::uint64_t n) { return values::format_with_commas(static_cast<std::int64_t>(n)); }

std::string too_large(std::uint64_t size) {
  return fmt::format("the file is {} bytes; a data file may have at most {} bytes", with_commas(size),
                     with_commas(kMaxHeldFileBytes));
}

// read_file_bytes, its failures' texts handed to `fail` (which throws).
template <class Fail>
FileBytes read_bytes_of(const std::string& path, std::size_t most, const Look& look, std::size_t head,
                        const Fail& fail) {
  // Only a regular file is opened: a pipe named like a data file would
  // make the read wait for a writer.
  std::error_code error;
  const beneath::Fd file = beneath::open_regular(path, error);
  if (error) fail(error.message());
  const int fd = file.get();
  // The size first: a file past what a read may hold is refused unread.
  const std::uint64_t size = beneath::size_of(fd);
  const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(size, most));
  if (total > kMaxHeldFileBytes) fail(too_large(size));

  FileBytes out;
  values::WordList<char>& bytes = out.bytes;
  std::size_t filled = 0;
  // Reads on into `bytes` until it holds `want` bytes (true) or the file
  // ends (false), in pieces with the work's budget asked between them,
  // straight into room made for `want` (memory not cleared first) once the
  // budget let the read go on.
  const auto read_to = [&](std::size_t want) {
    while (filled < want) {
      if (filled > 0) values::poll_work();
      if (bytes.size() < want) bytes.resize(want);
      const std::size_t n = beneath::read_piece(fd, bytes.data() + filled, std::min(want - filled, kPieceBytes), error);
      if (error) fail(error.message());
      if (n == 0) return false;
      filled += n;
    }
    return true;
  };

  bool more = true;
  if (look) {
    // The head alone first: a file the look refuses is never given room
    // for the rest, nor read further.
    more = read_to(std::min(total, head));
    look(std::string_view(bytes.data(), filled));
  }
  if (more) more = read_to(total);
  if (more) {
    // A file that grew since its size was read is read on to `most`, and
    // refused one byte past what a read may hold.
    const std::size_t most_held = std::min(most, kMaxHeldFileBytes + 1);
    char extra[1 << 12];
    while (more && filled < most_held) {
      values::poll_work();
      const std::size_t n = beneath::read_piece(fd, extra, std::min(sizeof extra, most_held - filled), error);
      if (error) fail(error.message());
      more = n > 0;
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(filled), extra, extra + n);
      filled += n;
    }
    if (filled > kMaxHeldFileBytes) fail(too_large(filled));
    // One byte more tells whether the file goes on past `most`.
    if (more) {
      char probe = 0;
      out.cut = beneath::read_piece(fd, &probe, 1, error) > 0;
    }
  }
  bytes.resize(filled);
  return out;
}

}  // namespace

FileBytes read_file_bytes(const std::string& path, std::size_t most, const Look& look, std::size_t head) {
  return read_bytes_of(path, most, look, head, [&](const std::string& text) {
    throw ReadError{fmt::format("{}: {}", values::message_text(path), text)};
  });
}

FileBytes read_workbook_bytes(const std::string& path, const Look& look, std::size_t head) {
  return read_bytes_of(path, SIZE_MAX, look, head, [](std::string text) { throw WorkbookError{std::move(text)}; });
}

}  // namespace zelk::tabular
