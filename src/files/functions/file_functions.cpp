// The entries of the file functions as rows, and the registration loop.
// This file holds open and save; load, load_sheet, sheets and schema_of live
// in load_functions.cpp, the console and byte entries in console.cpp and
// bytes.cpp.
#include "files/functions/file_functions.h"

#include <fmt/format.h>

#include "engine/runtime/run_budget.h"
#include "files/functions/argument_rules.h"
#include "files/functions/saving.h"
#include "engine/values/value.h"
#include "files/functions/loading.h"
#include "files/replace_file/withheld_effects.h"

namespace zelk::file_bridge {

namespace {

using syntax::Call;
using values::Type;
using values::Value;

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

// save(table, path): the table written in the path's format; the path back.
Value save_body(std::vector<Value>& args) {
  if (!args[0].is(values::Kind::Table)) throw ExpressionError("save() expects a table as its first argument");
  if (args.size() < 2 || !args[1].is_text()) throw ExpressionError("save() expects a file path as its second argument");
  const std::string path = file_path(args[1], "save()");
  if (auto error = save_table(args[0].as_table(), path))
    throw ExpressionError(fmt::format("save(): {}: {}", values::message_text(path), *error));
  return std::move(args[1]);
}

}  // namespace

void register_functions(FunctionTable& table) {
  for (Builder build : kEntries) {
    FunctionSpec spec = build();
    std::string name = spec.name;
    table.insert(std::move(name), eval::share(std::move(spec)));
  }
}

// open reads the file at check time too: the table's type is its columns.
FunctionSpec open_spec() {
  auto result = [](const std::vector<Type>&, const Call& call) -> Type {
    const std::string path = require_path(call, "open", 0);
    note_read(path);
    try {
      return checked_table_type(path);
    } catch (FileError& error) {
      throw ExpressionError(std::move(error.text), call.position);
    } catch (ExpressionError&) {
      // Its formulas or its read past the check's budget.
      eval::RunBudget::refuse_costly(fmt::format("Opening {}", values::debug_quoted(path)), call.position);
      throw;
    }
  };
  auto body = [](std::vector<Value>& args) -> Value {
    if (!args[0].is_text()) throw ExpressionError("open() expects a file path");
    const std::string path = read_path(args[0], "open()");
    try {
      return Value::table(opened_table(path));
    } catch (FileError& error) {
      throw ExpressionError(std::move(error.text));
    }
  };
  return FunctionSpec::new_eager("open", 1, 1, result, body);
}

FunctionSpec save_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    if (args[0].name() != Type::kTable)
      throw ExpressionError(fmt::format("save()'s first argument must be a table, not {}", args[0].to_string()),
                            call.position);
    require_path(call, "save", 1);
    return text_type();
  };
  return FunctionSpec::new_eager("save", 2, 2, result, save_body);
}

}  // namespace zelk::file_bridge
