// The core built-ins the registry holds itself (today, now, pi, e, infinity,
// blank, isblank, is_empty, type_of) and the enum markers DuplicateKeys and
// JoinKind that table functions take as arguments.
#include <fmt/format.h>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/registry/registry.h"

namespace zelk::eval {

namespace {

// Turns a list of rows into function table entries. core_rows builds the rows, and register_core
// walks them, settles how each one's result type is found and inserts a shared eager spec under
// the row's name. A row with a null result is checked by is_empty_type, so a new row may leave it
// null only if that check suits it. The two enum markers have no body and are inserted after the
// loop.
struct CoreRow {
  const char* name;
  size_t min_args;
  size_t max_args;
  const char* result;  // a fixed result type, or null for an own check
  EagerFn body;
};

// Runs on argument types, before there are values, and accepts whatever fits text, blank or the
// union of both. An empty argument list gets the same error, because args[0] may not be read then.
Type is_empty_type(const std::vector<Type>& args, const syntax::Call& call) {
  static const Type optional_text = Type::union_of({Type::flat("text"), Type::flat("blank")});
  if (!args.empty() && optional_text.accepts(args[0])) return Type::flat("boolean");
  throw fail(call, "is_empty() takes text or text?; use isblank() for other values.");
}

std::vector<CoreRow> core_rows() {
  return {
      {"today", 0, 0, "date", [](std::vector<Value>&) { return Value::date(values::today_local()); }},
      {"now", 0, 0, "datetime", [](std::vector<Value>&) { return Value::datetime(values::now_local()); }},
      {"pi", 0, 0, "decimal", [](std::vector<Value>&) { return Value::decimal(pi_constant()); }},
      {"e", 0, 0, "decimal", [](std::vector<Value>&) { return Value::decimal(e_constant()); }},
      {"infinity", 0, 0, "decimal", [](std::vector<Value>&) { return Value::decimal(values::Decimal::max()); }},
      {"blank", 0, 0, "blank", [](std::vector<Value>&) { return Value::blank(); }},
      {"isblank", 1, 1, "boolean", [](std::vector<Value>& a) { return Value::boolean(a[0].is_blank()); }},
      {"is_empty", 1, 1, nullptr,
       [](std::vector<Value>& a) {
         // Blank is tested first and as_text is read only once is_text holds. A text of one space
         // is not empty, since nothing is trimmed.
         return Value::boolean(a[0].is_blank() || (a[0].is_text() && a[0].as_text().empty()));
       }},
      {"type_of", 1, 1, "type", [](std::vector<Value>& a) { return Value::type(public_type_of(a[0])); }},
  };
}

}  // namespace

void register_core(FunctionTable& table) {
  // The loop keeps the returned vector alive until it ends, so each body can be moved out of its
  // row.
  for (CoreRow& row : core_rows()) {
    // The explicit ResultTypeFn gives both branches one type, which the conditional needs.
    ResultTypeFn result = row.result ? fixed_category(row.result) : ResultTypeFn(is_empty_type);
    table.insert(row.name,
                 share(FunctionSpec::new_eager(row.name, row.min_args, row.max_args, std::move(result),
                                               std::move(row.body))));
  }
  table.insert("DuplicateKeys", share(FunctionSpec::new_enum("DuplicateKeys", {"Error", "Collect"}, false)));
  table.insert("JoinKind", share(FunctionSpec::new_enum("JoinKind", {"Inner", "Left", "Right", "Outer"}, false)));
}

}  // namespace zelk::eval
