// The item lists of the four completion contexts and the choice between
// them from the text before the cursor.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "workspace/complete/complete.h"
#include "engine/signatures/params.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::workspace {

nlohmann::ordered_json to_json(const Completions& completions) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const Completion& c : completions.items) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["label"] = c.label;
    item["kind"] = c.kind;
    if (c.detail) item["detail"] = *c.detail;
    items.push_back(std::move(item));
  }
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["prefix_chars"] = completions.prefix_chars;
  j["items"] = std::move(items);
  if (completions.cut) j["cut"] = true;
  return j;
}

namespace complete {

namespace {

namespace uc = values::unicode;

constexpr std::array<std::string_view, 18> kCasts = {"TEXT",     "INT",     "DECIMAL",   "DATE",   "DATETIME", "TIME",
                                                     "CURRENCY", "TONNAGE", "PERCENT",   "ARRAY",  "CONTAINER", "YEAR",
                                                     "MONTH",    "DAY",     "HOUR",      "MINUTE", "WEEKDAY",  "DAYNAME"};

bool is_word_char(char32_t c) { return c == '_' || (c >= '0' && c <= '9') || uc::is_alphanumeric(c); }
bool is_qualifier_char(char32_t c) {
  return c == '_' || (c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                               : uc::is_alphabetic(c));
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the character that ends just before `at`.
size_t previous_char(std::string_view text, size_t at) {
  size_t i = at - 1;
  while (i > 0 && is_continuation(text[i])) --i;
  return i;
}

// The start of the run of characters before `end` that satisfy `keep`.
template <class Keep>
size_t run_start(std::string_view text, size_t end, Keep keep) {
  size_t start = end;
  while (start > 0) {
    const size_t p = previous_char(text, start);
    if (!keep(uc::decode(text, p).code_point)) break;
    start = p;
  }
  return start;
}

void add_casts(std::vector<Completion>& items) {
  for (std::string_view c : kCasts) items.push_back({std::string(c), "constant", "cast"});
}

std::optional<std::string> binding_type(const CompletionContext& ctx, const std::string& name) {
  const auto it = ctx.binding_types.find(name);
  if (it == ctx.binding_types.end()) return std::nullopt;
  return type_text(it->second, ctx.detail_bytes);
}

// The labels offered so far: an item whose label an earlier one has is
// dropped (dedupe), so it is never made, nor its detail written.
class Offered {
 public:
  // Whether the label is new (and from now on offered).
  bool first(std::string_view label) { return labels_.insert(label).second; }

 private:
  // The labels live in the items or types they were read from, which
  // outlive the list.
  std::unordered_set<std::string_view> labels_;
};

bool plain_column(const CompletionContext& ctx, std::string_view name) {
  return ctx.plain_column && ctx.plain_column(name);
}

}  // namespace

std::vector<Completion> text_items(const syntax::PlaceAt& text, const CompletionContext& ctx) {
  // What the text is written for: the argument of a call by name, or the
  // module of an import.
  const auto [last, call] = text.before;
  if (last == "(" && (call == "load" || call == "schema_of")) return file_items(ctx, "csv");
  if (last == "(" && call == "open") return file_items(ctx, "json");
  std::vector<Completion> items;
  if (last == "import")
    for (const std::string& m : ctx.modules) items.push_back({m, "namespace", "module"});
  return items;
}

std::vector<Completion> file_items(const CompletionContext& ctx, std::string_view kind) {
  std::vector<Completion> items;
  for (const auto& [path, file_kind] : ctx.files)
    if (file_kind == kind) items.push_back({path, "text", std::string(kind)});
  return items;
}

std::vector<Completion> member_items(std::string_view qualifier, const Scan& scanned, const CompletionContext& ctx) {
  std::vector<Completion> items;
  if (qualifier.empty()) return items;
  const std::string q(qualifier);
  if (const auto alias = scanned.aliases.find(q); alias != scanned.aliases.end()) {
    const std::vector<std::string> members = ctx.member_lookup ? ctx.member_lookup(alias->second) : std::vector<std::string>{};
    for (const std::string& m : members) {
      const bool type = !m.empty() && m[0] >= 'A' && m[0] <= 'Z';
      items.push_back({m, type ? "type" : "function", fmt::format("{} module", q)});
    }
    return items;
  }
  if (const auto e = scanned.enums.find(q); e != scanned.enums.end()) {
    for (const std::string& v : e->second) items.push_back({v, "enum", fmt::format("{} variant", q)});
    return items;
  }
  if (const auto binding = ctx.binding_types.find(q); binding != ctx.binding_types.end()) {
    const std::string& head = binding->second.name();
    const char* word = head == values::Type::kTable ? "column" : "field";
    for (const auto& [name, field_type] : top_level_fields(binding->second, ctx.detail_bytes))
      if (plain_column(ctx, name)) items.push_back({name, "property", fmt::format("{}: {}", word, field_type)});
    const std::string prefix = head + "::";
    for (const std::string& f : ctx.qualified_functions)
      if (f.starts_with(prefix)) items.push_back({f.substr(prefix.size()), "function", "method"});
  }
  add_casts(items);
  return items;
}

std::vector<Completion> column_items(const CompletionContext& ctx) {
  std::vector<Completion> items;
  // A column is offered once, by the first binding (in name order) that
  // holds it, however many hold it: a run that binds one table of
  // thousands of columns a thousand times offers its columns once.
  Offered columns;
  std::vector<values::Type> tables;  // the table types read so far
  for (const auto& binding : ctx.binding_types) {
    const auto& name = binding.first;
    const values::Type& type = binding.second;
    values::poll_work();
    if (!type.is_table()) continue;
    if (std::any_of(tables.begin(), tables.end(), [&](const values::Type& t) { return t.same_node(type); })) continue;
    tables.push_back(type);
    const auto& fields = *type.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      values::poll_element(i);
      const values::TypeParam& p = fields[i];
      if (!p.label || *p.label == values::Type::kOpenSchemaLabel || !columns.first(*p.label)) continue;
      if (plain_column(ctx, *p.label))
        items.push_back(
            {*p.label, "property", fmt::format("{}: {}", name, type_text(p.type, ctx.detail_bytes))});
    }
  }
  items.push_back({"_", "variable", "the element"});
  items.push_back({"acc", "variable", "reduce's accumulator"});
  return items;
}

std::vector<Completion> general_items(const Scan& scanned, const CompletionContext& ctx) {
  std::vector<Completion> items;
  Offered names;
  for (const auto& [name, kind] : scanned.names) {
    values::poll_work();
    if (names.first(name)) items.push_back({name, kind, binding_type(ctx, name)});
  }
  for (const auto& [name, type] : ctx.binding_types) {
    values::poll_work();
    if (names.first(name)) items.push_back({name, "variable", type_text(type, ctx.detail_bytes)});
  }
  for (const auto& [alias, path] : scanned.aliases) items.push_back({alias, "namespace", "module"});
  for (const std::string& f : ctx.functions) {
    std::string labels;
    for (std::string_view p : signatures::params(f)) {
      if (!labels.empty()) labels += ", ";
      labels += p;
    }
    items.push_back({f, "function", fmt::format("{}({})", f, labels)});
  }
  for (std::string_view k : keywords()) items.push_back({std::string(k), "keyword", std::nullopt});
  return items;
}

std::vector<Completion> dedupe(std::vector<Completion> items) {
  std::set<std::string> seen;
  std::vector<Completion> out;
  out.reserve(items.size());
  for (Completion& c : items)
    if (seen.insert(c.label).second) out.push_back(std::move(c));
  return out;
}

Completions complete(std::string_view source, uint64_t offset, const CompletionContext& ctx) {
  size_t cursor = static_cast<size_t>(std::min<uint64_t>(offset, source.size()));
  while (cursor > 0 && cursor < source.size() && is_continuation(source[cursor])) --cursor;
  const size_t word_start = run_start(source, cursor, is_word_char);
  Completions out;
  out.prefix_chars = uc::count_chars(source.substr(word_start, cursor - word_start));

  // Read as the language reads the whole text: a quote on an earlier line
  // may have opened the text the cursor is in, or closed it.
  const syntax::PlaceAt at = syntax::place_at(source, cursor);
  switch (at.place) {
    case syntax::Place::Text:
      out.prefix_chars = uc::count_chars(source.substr(at.start + 1, cursor - at.start - 1));
      out.items = text_items(at, ctx);
      return out;
    case syntax::Place::Comment:
    case syntax::Place::Char:
    case syntax::Place::Bytes:
      return out;  // nothing is written into a comment or another literal
    case syntax::Place::Code:
    case syntax::Place::Interpolation:
      break;
  }

  const Scan scanned = scan(source);
  if (word_start >= 2 && source.substr(word_start - 2, 2) == "::") {
    const size_t q_start = run_start(source, word_start - 2, is_qualifier_char);
    out.items = dedupe(member_items(source.substr(q_start, word_start - 2 - q_start), scanned, ctx));
  } else if (word_start >= 1 && source[word_start - 1] == '[') {
    out.items = dedupe(column_items(ctx));
  } else {
    out.items = dedupe(general_items(scanned, ctx));
  }
  return out;
}

}  // namespace complete
}  // namespace zelk::workspace
