// read_bytes and write_bytes: whole files as blobs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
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

// The whole content of the file, or the file system's text.
std::vector<uint8_t> read_whole(const std::string& path) {
  // Only a regular file is opened: a pipe would make the read wait.
  std::error_code opened;
  beneath::Fd file = beneath::open_regular(path, opened);
  if (opened) throw file_error("read_bytes", path, opened.message());
  const int fd = file.release();
  std::vector<uint8_t> bytes;
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw file_error("read_bytes", path, std::strerror(error));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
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
