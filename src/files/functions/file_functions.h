// The eleven file functions and how a host adds them to a session's
// function table. They are not built-ins: a host that wants them (the
// desktop's sessions, zelk-eval) registers them into its own copy of the
// built-in table.
#pragma once

#include <string>

#include "engine/runtime/function_spec.h"
#include "engine/runtime/function_table.h"

namespace zelk::file_bridge {

using eval::FunctionSpec;
using eval::FunctionTable;

// Adds open, save, load, load_sheet, sheets, schema_of, read_bytes,
// write_bytes, print, input and args, in that order; an entry of the same
// name already in the table is replaced.
void register_functions(FunctionTable& table);

// load (with_sheet false: path, optional schema) and load_sheet (true:
// path, sheet, optional schema); the schema is the argument after the
// required ones.
FunctionSpec load_like_spec(std::string name, bool with_sheet);
FunctionSpec open_spec();
FunctionSpec save_spec();
FunctionSpec sheets_spec();
FunctionSpec schema_of_spec();
FunctionSpec read_bytes_spec();
FunctionSpec write_bytes_spec();
FunctionSpec print_spec();
FunctionSpec input_spec();
FunctionSpec args_spec();

}  // namespace zelk::file_bridge
