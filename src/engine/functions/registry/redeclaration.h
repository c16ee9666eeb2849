// The rules that keep the ways of binding a name apart: constants,
// mutable and immutable variables, and declared names (functions, types,
// modules). Each rule throws its error or returns.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/runtime/environment.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// How a let binds its name: `const`, `let mut`, plain `let`.
enum class LetKind { Constant, Mutable, Immutable };

LetKind let_kind(const syntax::Let& let);

// The error for binding a name of an existing kind again with a new kind,
// or none when that is allowed (a mutable variable bound again). Category
// Name, no first definition.
std::optional<values::ExpressionError> redeclaration_error(std::string_view name, LetKind existing, LetKind added,
                                                           uint64_t position);

// Within one script: a constant may not be declared again and a variable
// may not become a constant (lets with a destructuring pattern are skipped).
void check_redeclarations(const std::vector<syntax::Statement>& statements);

// A let against an existing binding: a constant of the function table, or a
// session variable whose mutability the session recorded (`session`: Mutable,
// Immutable or none). `earlier` is the statement position of an earlier let
// of the name in the same script, kept as the error's first definition.
void reject_session_redeclaration_at(const syntax::Let& let, const FunctionTable& functions,
                                     std::optional<LetKind> session, std::optional<uint64_t> earlier);

// A variable may not take a name the table gives to anything but a plain
// built-in function. No category: each pass gives its own.
void reject_variable_name_collision(std::string_view name, uint64_t position, const FunctionTable& functions);

// A declaration may not take the name of a variable. No category.
void reject_declaration_name_collision(std::string_view name, uint64_t position, const VariableTypes& variables);

}  // namespace zelk::eval
