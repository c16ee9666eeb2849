// Rules the file functions share: at check time, path, sheet and schema
// arguments written as literal strings and arguments of an exact type; at
// run time, the guards of the bodies.
#pragma once

#include <string_view>

#include "engine/error/error.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::file_bridge {

using values::ExpressionError;
using values::Type;
using values::Value;

// Throws "{name}()'s {role} (argument {index + 1}) must be a literal string"
// at the call unless argument `index` is a text literal.
void require_literal(const syntax::Call& call, std::string_view name, size_t index, std::string_view role);

// The literal rule for a file path, which must also name a file: throws
// "{name}()'s file path (argument {index + 1}) needs a file name, e.g. ..."
// at the call for an empty one, and refuses one holding a NUL. Gives the
// bytes of the file name the literal names (values::file_name_bytes).
std::string require_path(const syntax::Call& call, std::string_view name, size_t index);

// The typed-argument refusal: the message at the call, category Type.
ExpressionError wrong_argument_type(const syntax::Call& call, std::string message);

// The flat types the rules compare with, built once.
const Type& text_type();
const Type& blob_type();

// Body guards, without position or category.
std::string_view text_argument(const Value& value, std::string_view name);  // "{} expects a string"
// The bytes of the file name a body's path argument names, guarded as
// text_argument guards it; a text holding a NUL names no file and is
// refused ("{name}: {path} holds a NUL character, ..."). Every file function
// turns its path text into a file name here or in require_path.
std::string file_path(const Value& value, std::string_view name);
// The same for a file a body reads, noted as read (a withheld run tells a
// file it reads back).
std::string read_path(const Value& value, std::string_view name);

}  // namespace zelk::file_bridge
