// The built-in modules' registrations. Each inserts its entries into the
// table it is given, replacing entries of the same name; builtin_functions()
// calls them in the order of kBuiltinModules (registry.cpp), so a later
// module wins a name clash.
#pragma once

#include "engine/runtime/function_table.h"

namespace zelk::eval {

void register_core(FunctionTable& table);  // today, now, pi, ..., type_of and the enum markers

void register_numeric(FunctionTable& table);
void register_minmax(FunctionTable& table);
void register_aggregate(FunctionTable& table);
void register_logic(FunctionTable& table);
void register_table(FunctionTable& table);
void register_text(FunctionTable& table);
void register_collection(FunctionTable& table);
void register_math(FunctionTable& table);
void register_table_verbs(FunctionTable& table);
void register_table_ops(FunctionTable& table);
void register_window(FunctionTable& table);
void register_datetime(FunctionTable& table);
void register_format(FunctionTable& table);
void register_higher_order(FunctionTable& table);
void register_lazy(FunctionTable& table);

}  // namespace zelk::eval
