// The shared argument rules and their messages, each worded once.
#include "files/functions/argument_rules.h"

#include <fmt/format.h>

#include "engine/values/file_names.h"
#include "files/replace_file/withheld_effects.h"

namespace zelk::file_bridge {

void require_literal(const syntax::Call& call, std::string_view name, size_t index, std::string_view role) {
  // An index past the arguments gives null instead of reading beyond the list, so a missing
  // argument and a computed one end in the same error.
  const auto* literal = index < call.args.size() ? call.args[index]->get<syntax::Node::Literal>() : nullptr;
  if (literal && literal->value.is_text()) return;
  // Indexes count from zero and the message from one: save() passes index 1 for its path and the
  // error says argument 2.
  throw ExpressionError(fmt::format("{}()'s {} (argument {}) must be a literal string", name, role, index + 1),
                        call.position);
}

std::string require_path(const syntax::Call& call, std::string_view name, size_t index) {
  constexpr std::string_view role = "file path";
  require_literal(call, name, index, role);
  // Both dereferences rely on require_literal having thrown for a missing or non-text argument, so
  // that call must stay ahead of this line.
  const std::string_view path = call.args[index]->get<syntax::Node::Literal>()->value.as_text();
  if (path.empty())
    throw ExpressionError(
        fmt::format("{}()'s {} (argument {}) needs a file name, e.g. \"data.csv\"", name, role, index + 1),
        call.position);
  if (values::holds_nul(path))
    throw ExpressionError(fmt::format("{}()'s {} (argument {}) holds a NUL character, which no file name can hold",
                                      name, role, index + 1),
                          call.position);
  return values::file_name_bytes(path);
}

// Hands the error back for the caller to throw.
ExpressionError wrong_argument_type(const syntax::Call& call, std::string message) {
  return ExpressionError::with_category(std::move(message), values::ErrorCategory::Type, call.position);
}

const Type& text_type() {
  // Built on the first call, once even with several threads, and the reference stays good until
  // the program's statics are destroyed.
  static const Type type = Type::flat("text");
  return type;
}

const Type& blob_type() {
  static const Type type = Type::flat("blob");
  return type;
}

// The result is a view, so keep the value alive and unchanged while using it.
std::string_view text_argument(const Value& value, std::string_view name) {
  if (!value.is_text()) throw ExpressionError(fmt::format("{} expects a string", name));
  return value.as_text();
}

std::string file_path(const Value& value, std::string_view name) {
  const std::string_view path = text_argument(value, name);
  // Only a NUL is refused here; unlike require_path, an empty text passes this check.
  if (values::holds_nul(path))
    throw ExpressionError(
        fmt::format("{}: {} holds a NUL character, which no file name can hold", name, values::debug_quoted(path)));
  return values::file_name_bytes(path);
}

std::string read_path(const Value& value, std::string_view name) {
  std::string path = file_path(value, name);
  // Noted after the guards, so a refused argument leaves no note, and before the caller opens the
  // file, so a read that then fails is noted too.
  note_read(std::filesystem::path(path));
  return path;
}

}  // namespace zelk::file_bridge
