// Structs, enums, error sets and impl blocks as the declaration pass
// registers them: each becomes a name marker, or a user function per
// method under "Type::method", in the function table it is given.
#pragma once

#include <string>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"
#include "engine/user_functions/constant_expression.h"

namespace zelk::eval {

// The struct's marker (named `marker_name`, with its resolved fields and the
// values of its field defaults), entered under the declared name.
// `pass_functions`: the functions of the declaring pass, which a default
// cannot call.
FunctionSpecRef register_struct(const syntax::Statement::Struct& declaration, const std::string& marker_name,
                                FunctionTable& functions, const VariableTypes& variables,
                                const PassFunctions* pass_functions = nullptr);

// The enum's or error set's marker, entered under the declared name.
FunctionSpecRef register_enum(const syntax::Statement::Enum& declaration, const std::string& marker_name,
                              FunctionTable& functions, const VariableTypes& variables);

// One entry per method, entered under "{struct marker name}::{method}" and
// returned by that key.
StringMap<FunctionSpecRef> register_impl(const syntax::ImplBlock& block, FunctionTable& functions,
                                         const VariableTypes& variables);

// The type with every `Self` replaced by the struct's own type.
Type substitute_self(const Type& type, const Type& self);

}  // namespace zelk::eval
