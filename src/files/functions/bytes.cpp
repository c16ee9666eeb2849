// read_bytes and write_bytes: whole files as blobs.
#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/formatting/format.h"
#include "engine/stdlib/limits.h"
#include "engine/values/work_poll.h"
#include "files/functions/argument_rules.h"
#include "files/functions/file_functions.h"
#include "engine/values/value.h"
#include "files/replace_file/replace_file.h"

namespace zelk::file_bridge {

namespace {

using syntax::Call;
using values::ErrorCategory;

ExpressionError file_error(std::string_view function, std::string_view path, std::string_view text) {
  return ExpressionError::with_category(fmt::format("{}: {}: {}", function, values::message_text(path), text),
                                        ErrorCategory::Value);
}

// The whole content of the file, or the file system's text. Its size is
// looked at first: a file of more bytes than a blob may hold is refused
// unread, and one that grows past them while read by the byte past them.
// The rest is read in pieces with the run's budget asked between them, so
// a stop asked of the run stops the read.
std::vector<uint8_t> read_whole(const std::string& path) {
  // Only a regular file is opened: a pipe would make the read wait.
  std::error_code error;
  const beneath::Fd file = beneath::open_regular(path, error);
  if (error) throw file_error("read_bytes", path, error.message());
  const auto too_large = [&](uint64_t size) {
    return file_error("read_bytes", path,
                      fmt::format("the file is {} bytes; a blob may hold at most {} bytes",
                                  values::format_with_commas(static_cast<int64_t>(size)),
                                  values::format_with_commas(static_cast<int64_t>(stdlib::kMaxBlobBytes))));
  };
  const uint64_t size = beneath::size_of(file.get());
  if (size > stdlib::kMaxBlobBytes) throw too_large(size);
  constexpr size_t kPiece = size_t{1} << 20;
  constexpr size_t kMostRead = stdlib::kMaxBlobBytes + 1;
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  // Pieces are read straight into the room the size promised; past it (a
  // file that grew) through a small buffer, the list growing as it must.
  char extra[1 << 12];
  for (size_t n = 1; n > 0 && bytes.size() < kMostRead;) {
    if (!bytes.empty()) values::poll_work();
    const size_t at = bytes.size();
    const size_t room = std::min(bytes.capacity() - at, kMostRead - at);
    if (room > 0) {
      bytes.resize(at + std::min(room, kPiece));
      n = beneath::read_piece(file.get(), reinterpret_cast<char*>(bytes.data() + at), bytes.size() - at, error);
      bytes.resize(at + n);
    } else {
      n = beneath::read_piece(file.get(), extra, std::min(sizeof extra, kMostRead - at), error);
      bytes.insert(bytes.end(), extra, extra + n);
    }
    if (error) throw file_error("read_bytes", path, error.message());
  }
  if (bytes.size() > stdlib::kMaxBlobBytes) throw too_large(bytes.size());
  return bytes;
}

Value read_bytes_impl(std::vector<Value>& args) {
  const std::string path = read_path(args[0], "read_bytes");
  return Value::blob(values::Blob{read_whole(path)});
}

Value write_bytes_impl(std::vector<Value>& args) {
  if (!args[0].is(values::Kind::Blob)) throw ExpressionError("write_bytes expects a blob");
  if (args.size() < 2) throw ExpressionError("write_bytes expects a string");
  const std::string path = file_path(args[1], "write_bytes");
  try {
    replace_file(path, args[0].as_blob().bytes);
  } catch (const std::system_error& e) {
    throw file_error("write_bytes", path, e.what());
  }
  return std::move(args[1]);
}

}  // namespace

FunctionSpec read_bytes_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    if (!(args[0] == text_type())) throw wrong_argument_type(call, "read_bytes takes (path: text).");
    return blob_type();
  };
  return FunctionSpec::new_eager("read_bytes", 1, 1, result, read_bytes_impl);
}

FunctionSpec write_bytes_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    if (!(args[0] == blob_type()) || !(args[1] == text_type()))
      throw wrong_argument_type(call, "write_bytes takes (value: blob, path: text).");
    return text_type();
  };
  return FunctionSpec::new_eager("write_bytes", 2, 2, result, write_bytes_impl);
}

}  // namespace zelk::file_bridge
