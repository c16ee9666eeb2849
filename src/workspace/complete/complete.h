// Completion for the script editor. It never runs the engine on the
// script: a small scanner of its own reads the text (names, imports, enum
// variants), with texts and comments where the language's tokenizer finds
// them, and what the last successful run left in the workspace, the
// built-in names, the project's files and module members fill in the rest.
// Items are neither sorted nor limited here: the editor ranks them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lexer/places.h"
#include "engine/values/type.h"

namespace zelk::workspace {

struct Completion {
  std::string label;
  std::string kind;  // keyword, function, variable, constant, type, namespace, property, enum, text
  std::optional<std::string> detail;
};

struct Completions {
  uint64_t prefix_chars = 0;  // characters before the cursor the items replace
  std::vector<Completion> items;
  // Some items were left out (the list passed its bound): the list holds
  // for this word only, not for the longer words typed after it.
  bool cut = false;
};

nlohmann::ordered_json to_json(const Completions& completions);

struct CompletionContext {
  std::vector<std::string> functions;                      // built-in and file functions, byte order
  std::map<std::string, values::Type> binding_types;       // last successful run's lets and consts
  std::vector<std::string> qualified_functions;            // e.g. "Point::area"
  std::vector<std::pair<std::string, std::string>> files;  // (project path, kind), no folders
  std::vector<std::string> modules;                        // standard, then project modules
  std::function<std::vector<std::string>(const std::string&)> member_lookup;
  // The most bytes of a type's text an item's detail is written in: a
  // binding of a table of thousands of columns has a type text of hundreds
  // of kilobytes.
  std::size_t detail_bytes = SIZE_MAX;
  // Whether a column or field name can be written as a reference ([name],
  // t::name) that reads back as that name. Names come from data files, and
  // an item is inserted as it is: a name that fails this (or every name,
  // while it is unset) is not offered.
  std::function<bool(std::string_view)> plain_column;
};

namespace complete {

struct Token {
  enum class Kind { Ident, Str, Punct };
  Kind kind;
  std::string text;
};

struct Scan {
  std::vector<std::pair<std::string, std::string>> names;  // (name, kind) in order of appearance
  std::map<std::string, std::string> aliases;              // alias to module path
  std::map<std::string, std::vector<std::string>> enums;   // enum to variants
};

// The 32 keywords in the order they are offered.
const std::array<std::string_view, 32>& keywords();

Scan scan(std::string_view source);
// The (name, type text) pairs of a type's labelled parameters: a table's
// columns, a struct's fields. Read from the type itself, so a name holding
// ",", ":" or a bracket is one name. Each type text is written in `room`
// bytes (values::TextSink).
std::vector<std::pair<std::string, std::string>> top_level_fields(const values::Type& type,
                                                                  std::size_t room = SIZE_MAX);
// A type's display text written in `room` bytes.
std::string type_text(const values::Type& type, std::size_t room);

std::vector<Completion> member_items(std::string_view qualifier, const Scan& scanned, const CompletionContext& ctx);
std::vector<Completion> column_items(const CompletionContext& ctx);
std::vector<Completion> general_items(const Scan& scanned, const CompletionContext& ctx);
std::vector<Completion> file_items(const CompletionContext& ctx, std::string_view kind);
// The items of a text: files in load("…"), schema_of("…") and open("…"),
// modules in import "…", nothing elsewhere.
std::vector<Completion> text_items(const syntax::PlaceAt& text, const CompletionContext& ctx);
// Drops every item whose label an earlier item already has.
std::vector<Completion> dedupe(std::vector<Completion> items);

Completions complete(std::string_view source, uint64_t offset, const CompletionContext& ctx);

}  // namespace complete
}  // namespace zelk::workspace
