// Reading a whole file into memory, with the system's error text on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/values/word_list.h"
#include "files/readers/limits.h"

namespace zelk::tabular {

// A file's bytes, read straight into memory that is not cleared first.
struct FileBytes {
  values::WordList<char> bytes;
  bool cut = false;  // the file goes on past them
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

// What a reader may judge of a file before the rest of it is read: a
// byte-order mark, the longest header a file may have, and the byte after
// it, which tells whether the header ends within the bound.
inline constexpr std::size_t kHeadBytes = kMaxHeaderBytes + 4;

// The file's bytes, or its first `most` when it holds more (then `cut`);
// throws ReadError "{path}: {system text}". Its size is looked at first: a
// file of more than kMaxHeldFileBytes to read is refused before any byte
// of it is read, "{path}: the file is {size} bytes; a data file may have at
// most {bound} bytes", and so is one that grows past them while read.
// `look`, when given, is shown the first `head` bytes (all, in a shorter
// file) before any more is read, and throws to refuse the file. The rest
// is read in pieces, the work's budget asked between them
// (values::poll_work), so a check or a listing past its time, or a run
// asked to stop, stops reading.
using Look = std::function<void(std::string_view head)>;
FileBytes read_file_bytes(const std::string& path, std::size_t most = SIZE_MAX, const Look& look = {},
                          std::size_t head = kHeadBytes);
// The same for a workbook read whole (xls), its failures thrown as
// WorkbookError without the path, as the workbook readers throw theirs.
FileBytes read_workbook_bytes(const std::string& path, const Look& look, std::size_t head);

}  // namespace zelk::tabular
