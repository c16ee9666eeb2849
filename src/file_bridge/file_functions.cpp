// The entries of the file functions as rows, and the registration loop.
// This file holds the table functions' entries (open, save, load,
// load_sheet, sheets, schema_of); the console and byte entries live in
// console.cpp and bytes.cpp.
#include "file_bridge/file_functions.h"

#include <fmt/format.h>

#include "file_bridge/argument_rules.h"

namespace zelk::file_bridge {

namespace {

using syntax::Call;
using values::Type;
using values::Value;

// A body that is not built yet: it refuses to run.
eval::EagerFn pending_body(std::string name) {
  return [name = std::move(name)](std::vector<Value>) -> Value { throw not_supported(name); };
}

// The entries in the order they are added.
using Builder = FunctionSpec (*)();
constexpr Builder kEntries[] = {
    open_spec,
    save_spec,
    [] { return load_like_spec("load", false); },
    [] { return load_like_spec("load_sheet", true); },
    sheets_spec,
    schema_of_spec,
    read_bytes_spec,
    write_bytes_spec,
    print_spec,
    input_spec,
    args_spec,
};

}  // namespace

void register_functions(FunctionTable& table) {
  for (Builder build : kEntries) {
    FunctionSpec spec = build();
    std::string name = spec.name;
    table.insert(std::move(name), eval::share(std::move(spec)));
  }
}

FunctionSpec open_spec() {
  auto result = [](const std::vector<Type>&, const Call& call) -> Type {
    require_literal(call, "open", 0, "file path");
    // The table's type comes from the file, which is not read yet.
    throw not_supported("open", call.position);
  };
  return FunctionSpec::new_eager("open", 1, 1, result, pending_body("open"));
}

FunctionSpec save_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    if (args[0].name() != Type::kTable)
      throw ExpressionError(fmt::format("save()'s first argument must be a table, not {}", args[0].to_string()),
                            call.position);
    require_literal(call, "save", 1, "file path");
    return text_type();
  };
  return FunctionSpec::new_eager("save", 2, 2, result, pending_body("save"));
}

FunctionSpec load_like_spec(std::string name, bool with_sheet) {
  const size_t schema_at = with_sheet ? 2 : 1;
  auto result = [name, schema_at, with_sheet](const std::vector<Type>& args, const Call& call) -> Type {
    require_literal(call, name, 0, "file path");
    if (with_sheet) require_literal(call, name, 1, "sheet name");
    if (args.size() > schema_at) require_literal(call, name, schema_at, "schema");
    // The table's type comes from the schema text or the file's cells,
    // neither of which is read yet.
    throw not_supported(name, call.position);
  };
  return FunctionSpec::new_eager(name, schema_at, schema_at + 1, result, pending_body(name));
}

FunctionSpec sheets_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    static const Type names = Type::array_of(text_type());
    if (!(args[0] == text_type())) throw wrong_argument_type(call, "sheets takes (path: text).");
    return names;
  };
  return FunctionSpec::new_eager("sheets", 1, 1, result, pending_body("sheets"));
}

FunctionSpec schema_of_spec() {
  const std::pair<std::string, Type> columns[] = {
      {"column", text_type()}, {"type", text_type()}, {"confidence", text_type()}, {"reason", text_type()}};
  auto result = [report = Type::table_of(columns)](const std::vector<Type>& args, const Call& call) {
    if (args[0].name() != Type::kTable) require_literal(call, "schema_of", 0, "file path");
    return report;
  };
  return FunctionSpec::new_eager("schema_of", 1, 1, result, pending_body("schema_of"));
}

}  // namespace zelk::file_bridge
