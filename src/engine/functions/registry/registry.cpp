// Builds the built-in table: the core entries, then every built-in module in
// a fixed order, one registration loop.
#include "engine/functions/registry/registry.h"

#include "engine/functions/registry/modules.h"

namespace zelk::eval {

namespace {

using Registration = void (*)(FunctionTable&);

// The order matters: a later module's entry replaces an earlier one of the
// same name (the lazy sequences' take replaces the table operations' take).
constexpr Registration kBuiltinModules[] = {
    register_core,         register_numeric,     register_minmax,      register_aggregate,
    register_logic,        register_table,       register_text,        register_collection,
    register_math,         register_table_verbs, register_table_ops,   register_window,
    register_datetime,     register_format,      register_higher_order, register_lazy,
};

values::Decimal parse_constant(std::string_view text) { return *values::Decimal::parse(text); }

}  // namespace

const FunctionTable& builtin_functions() {
  static const FunctionTable table = [] {
    FunctionTable t;
    for (Registration r : kBuiltinModules) r(t);
    return t;
  }();
  return table;
}

const values::Decimal& pi_constant() {
  static const values::Decimal pi = parse_constant("3.1415926535897932384626433832");
  return pi;
}

const values::Decimal& e_constant() {
  static const values::Decimal e = parse_constant("2.7182818284590452353602874713");
  return e;
}

}  // namespace zelk::eval
