// The entries that make tables from data files: load, load_sheet, sheets
// and schema_of. A load's result type is resolved at check time exactly as
// its body resolves it when run, so the checker knows the table's columns.
#include <fmt/format.h>

#include "engine/runtime/run_budget.h"
#include "files/inference/inference.h"
#include "files/replace_file/withheld_effects.h"
#include "files/functions/argument_rules.h"
#include "files/functions/file_functions.h"
#include "files/functions/loading.h"
#include "engine/schema/schema_spec.h"
#include "files/readers/cells.h"

namespace zelk::file_bridge {

namespace {

using syntax::Call;
using values::ErrorCategory;

std::string literal_text(const Call& call, size_t index) {
  return std::string(call.args[index]->get<syntax::Node::Literal>()->value.as_text());
}

// The table type of a resolved schema text: each column's type text, "?" for
// the union with blank.
Type table_type(std::string_view schema, const Call& call) {
  std::vector<table_workbench::ColumnSpec> columns;
  try {
    columns = table_workbench::parse_schema_spec(schema);
  } catch (const ExpressionError& error) {
    throw ExpressionError(error.message, call.position);
  }
  std::vector<std::pair<std::string, Type>> fields;
  fields.reserve(columns.size());
  for (auto& column : columns) fields.emplace_back(std::move(column.name), csv_inference::column_type(column.type));
  return Type::table_of(fields);
}

const Type& schema_report_type() {
  static const Type type = [] {
    const std::pair<std::string, Type> columns[] = {
        {"column", text_type()}, {"type", text_type()}, {"confidence", text_type()}, {"reason", text_type()}};
    return Type::table_of(columns);
  }();
  return type;
}

// The schema_of table from its four columns of texts.
Value schema_report(std::vector<std::vector<Value>> columns) {
  std::vector<values::SchemaEntry> schema;
  for (const auto& [name, type] : *schema_report_type().fields()) schema.emplace_back(*name, type);
  return Value::table(values::Table::make(std::move(schema), std::move(columns)));
}

Value table_schema_report(const values::Table& table) {
  std::vector<std::vector<Value>> columns(4);
  for (const auto& [name, type] : table.schema) {
    columns[0].push_back(Value::text(name));
    columns[1].push_back(Value::text(type.to_string()));
    columns[2].push_back(Value::text("declared"));
    columns[3].push_back(Value::text("From the table's type"));
  }
  return schema_report(std::move(columns));
}

Value file_schema_report(const std::string& path) {
  std::vector<csv_inference::ColumnReport> reports;
  try {
    reports = streamed_reports(path, std::nullopt);
  } catch (FileError& error) {
    throw ExpressionError(std::move(error.text));
  }
  std::vector<std::vector<Value>> columns(4);
  for (auto& report : reports) {
    columns[0].push_back(Value::text(std::move(report.name)));
    columns[1].push_back(Value::text(std::move(report.type)));
    columns[2].push_back(Value::text(std::move(report.confidence)));
    columns[3].push_back(Value::text(std::move(report.reason)));
  }
  return schema_report(std::move(columns));
}

// A load's written schema read: none written declares no column. Throws
// FileError for a schema that can't be read.
WrittenSchema written_schema(const std::optional<std::string>& written) {
  if (!written) return std::vector<csv_inference::DeclaredColumn>();
  return load_schema(*written);
}

}  // namespace

FunctionSpec load_like_spec(std::string name, bool with_sheet) {
  const size_t schema_at = with_sheet ? 2 : 1;
  auto result = [name, schema_at, with_sheet](const std::vector<Type>& args, const Call& call) -> Type {
    const std::string path = require_path(call, name, 0);
    if (with_sheet) require_literal(call, name, 1, "sheet name");
    if (args.size() > schema_at) require_literal(call, name, schema_at, "schema");
    std::optional<std::string> sheet, written;
    if (with_sheet) sheet = literal_text(call, 1);
    if (args.size() > schema_at) written = literal_text(call, schema_at);
    try {
      note_read(path);
      // A complete schema is the table's type, and the file is not read for
      // it. Otherwise the check reads the file as the load does and keeps
      // what it read for the run.
      const WrittenSchema schema = written_schema(written);
      if (const auto* complete = std::get_if<std::string>(&schema)) return table_type(*complete, call);
      try {
        return table_type(checked_inferred_schema(path, sheet, std::get<1>(schema)), call);
      } catch (ExpressionError&) {
        // Its read past the check's budget.
        eval::RunBudget::refuse_costly(fmt::format("Loading {}", values::debug_quoted(path)), call.position);
        throw;
      }
    } catch (FileError& error) {
      throw ExpressionError(std::move(error.text), call.position);
    }
  };
  auto body = [schema_at, with_sheet](std::vector<Value>& args) -> Value {
    const std::string path = read_path(args[0], "load()");
    std::optional<std::string> sheet, written;
    if (with_sheet) sheet = std::string(text_argument(args[1], "load_sheet()'s sheet"));
    if (args.size() > schema_at) written = std::string(text_argument(args[schema_at], "load()'s schema"));
    // Unless the schema is complete, the file is read once for both the
    // schema and the table, and not again when the check has read it.
    std::unique_ptr<InferringLoad> inferring;
    std::string complete;
    try {
      WrittenSchema schema = written_schema(written);
      if (auto* text = std::get_if<std::string>(&schema))
        complete = std::move(*text);
      else
        inferring = inferring_load_to_run(path, sheet, std::get<1>(schema));
    } catch (FileError& error) {
      throw ExpressionError(std::move(error.text));
    }
    try {
      return Value::table(inferring ? inferring->table() : load_file(path, sheet, complete));
    } catch (FileError& error) {
      throw ExpressionError::with_category(std::move(error.text), ErrorCategory::LoadSchema);
    }
  };
  return FunctionSpec::new_eager(name, schema_at, schema_at + 1, result, body);
}

FunctionSpec sheets_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    static const Type names = Type::array_of(text_type());
    if (!(args[0] == text_type())) throw wrong_argument_type(call, "sheets takes (path: text).");
    return names;
  };
  auto body = [](std::vector<Value>& args) -> Value {
    const std::string path = read_path(args[0], "sheets()");
    std::vector<std::string> names;
    try {
      names = tabular::sheet_names(path);
    } catch (tabular::ReadError& error) {
      throw ExpressionError::with_category(std::move(error.text), ErrorCategory::Value);
    }
    std::vector<Value> texts;
    texts.reserve(names.size());
    for (auto& sheet : names) texts.push_back(Value::text(std::move(sheet)));
    return Value::array(values::Array::make(std::move(texts), text_type()));
  };
  return FunctionSpec::new_eager("sheets", 1, 1, result, body);
}

FunctionSpec schema_of_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    if (args[0].name() != Type::kTable) require_path(call, "schema_of", 0);
    return schema_report_type();
  };
  auto body = [](std::vector<Value>& args) -> Value {
    if (args[0].is(values::Kind::Table)) return table_schema_report(args[0].as_table());
    return file_schema_report(read_path(args[0], "schema_of()"));
  };
  return FunctionSpec::new_eager("schema_of", 1, 1, result, body);
}

}  // namespace zelk::file_bridge
