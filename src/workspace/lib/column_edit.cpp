// Column edits from the grid's menu, written into the script: a retype
// edits the schema of the load() that reads the column when the script then
// gives the very table the cast would, else appends the cast; a rename
// appends a rename step. Every edited script is run before it is answered;
// held tables never change.
#include <map>

#include <fmt/format.h>

#include "files/functions/trial_run.h"
#include "files/readers/cells.h"
#include "workspace/edit/edit.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/lexer/tokenizer.h"
#include "engine/parser/parser.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "workspace/lib/grid_steps.h"
#include "workspace/lib/workspace.h"
#include "files/replace_file/withheld_effects.h"

namespace zelk::workspace {

namespace {

using eval::table_verbs::ascii_equal;


// The type text of the table's column named like `column`.
std::optional<std::string> column_type(const values::Table* table, std::string_view column) {
  if (!table) return std::nullopt;
  for (const auto& [name, type] : table->schema)
    if (ascii_equal(name, column)) return type.to_string();
  return std::nullopt;
}

std::string append(std::string_view source, std::string_view step) {
  try {
    return edit::append_step(source, step);
  } catch (const edit::EditError& e) {
    throw Rejection{e.text};
  }
}

// The column names a load of the file would show (its header in snake_case
// form); none when the file can't be read. Only the header is read where
// the reader allows, so asking costs nothing like the load itself.
std::optional<std::vector<std::string>> header_names(const std::string& path) {
  struct HeaderRead {};
  struct Sink : tabular::RowSink {
    std::vector<std::string> names;
    void headers(const std::vector<std::string>& header, std::size_t) override {
      for (const std::string& h : header) names.push_back(values::to_snake_case(h));
      throw HeaderRead{};
    }
    void row(std::span<const std::string_view>) override {}
  } sink;
  try {
    tabular::for_each_row(path, std::nullopt, sink);
  } catch (const HeaderRead&) {
    return std::move(sink.names);
  } catch (const tabular::ReadError&) {
    return std::nullopt;
  }
  return std::move(sink.names);
}

// Whether some cell of the file's column (named in snake_case form) is
// blank, which makes its inferred type optional; false when the file can't
// be read or has no such column. Reading stops at the first blank cell.
bool has_blank_cell(const std::string& path, std::string_view name) {
  struct Stop {};
  struct Sink : tabular::RowSink {
    std::string_view name;
    std::optional<std::size_t> column;
    bool blank = false;
    void headers(const std::vector<std::string>& header, std::size_t) override {
      for (std::size_t j = 0; j < header.size() && !column; ++j)
        if (values::to_snake_case(header[j]) == name) column = j;
      if (!column) throw Stop{};
    }
    void row(std::span<const std::string_view> texts) override {
      blank = *column >= texts.size() || values::unicode::trim_white_space(texts[*column]).empty();
      if (blank) throw Stop{};
    }
  } sink;
  sink.name = name;
  try {
    tabular::for_each_row(path, std::nullopt, sink);
  } catch (const Stop&) {
  } catch (const tabular::ReadError&) {
    return false;
  }
  return sink.blank;
}

std::vector<std::string> schema_parts(std::string_view schema) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= schema.size()) {
    size_t comma = schema.find(',', start);
    if (comma == std::string_view::npos) comma = schema.size();
    const std::string_view part = values::unicode::trim_white_space(schema.substr(start, comma - start));
    if (!part.empty()) parts.emplace_back(part);
    start = comma + 1;
  }
  return parts;
}

// The script with the schema of the one load() reading the column edited to
// give it the type, not yet run; none when no such load is found.
std::optional<std::string> schema_edited(const std::filesystem::path& root, std::string_view source,
                                         std::string_view column, std::string_view type) {
  std::vector<syntax::Statement> statements;
  std::vector<syntax::Token> tokens;
  try {
    statements = syntax::parse_script(std::string(source));
    tokens = syntax::tokenize_with_comments(source);
  } catch (const values::ExpressionError&) {
    return std::nullopt;
  }
  std::map<uint64_t, uint64_t> string_ends;
  for (const syntax::Token& t : tokens)
    if (t.is(syntax::TokenKind::String)) string_ends[t.position] = t.end();

  std::vector<edit::LoadCall> loads;
  for (const syntax::Statement& s : statements) {
    if (const auto* e = s.get<syntax::Statement::Expr>()) edit::collect_loads(*e->expr, loads);
    else if (const auto* let = s.get<syntax::Statement::Let>()) edit::collect_loads(*let->value, loads);
  }
  if (loads.empty()) return std::nullopt;
  for (edit::LoadCall& load : loads) {
    const auto path_end = string_ends.find(load.path_start);
    if (path_end == string_ends.end()) return std::nullopt;
    load.path_end = path_end->second;
    if (load.schema) {
      const auto schema_end = string_ends.find(load.schema_start);
      if (schema_end == string_ends.end()) return std::nullopt;
      load.schema_end = schema_end->second;
    }
  }

  const std::string name = values::to_snake_case(column);
  const edit::LoadCall* kept = nullptr;
  size_t matches = 0;
  for (const edit::LoadCall& load : loads) {
    const auto names = header_names((root / load.path).string());
    if (names && std::find(names->begin(), names->end(), name) != names->end()) {
      kept = &load;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;

  // The column keeps its "?": a declared type's, or the one inference gives
  // a column with blank cells, so they stay blank.
  const auto item = [&](bool optional) { return fmt::format("{}:{}{}", name, type, optional ? "?" : ""); };
  const std::string path = (root / kept->path).string();
  std::string edited(source);
  if (!kept->schema) {
    edited.insert(kept->path_end, fmt::format(", {}", edit::text_literal(item(has_blank_cell(path, name)) + ", ..")));
  } else {
    std::vector<std::string> parts = schema_parts(*kept->schema);
    if (parts.empty()) return std::nullopt;
    const bool partial = parts.back() == "..";
    if (partial) parts.pop_back();
    if (parts.empty()) {
      parts = {item(has_blank_cell(path, name)), ".."};
    } else {
      auto same = std::find_if(parts.begin(), parts.end(), [&](const std::string& p) {
        return values::unicode::trim_white_space(std::string_view(p).substr(0, p.find(':'))) == name;
      });
      if (same != parts.end()) {
        *same = item(same->ends_with('?'));
      } else if (partial) {
        parts.push_back(item(has_blank_cell(path, name)));
      } else {
        return std::nullopt;  // a complete schema is never widened
      }
      if (partial) parts.emplace_back("..");
    }
    std::string joined;
    for (const std::string& p : parts) joined += (joined.empty() ? "" : ", ") + p;
    edited.replace(kept->schema_start, kept->schema_end - kept->schema_start, edit::text_literal(joined));
  }
  return edited;
}

// The step that casts the column, of the type `current` (the script's
// type text for it; none when unknown), to the type.
std::string cast_step(std::string_view column, std::string_view type, const std::optional<std::string>& current) {
  return fmt::format("set_column({}, {})", edit::text_literal(column), edit::cast_expression(column, type, current));
}

// The index of the table's column named like `column`.
std::optional<size_t> column_index(const values::Table& table, std::string_view column) {
  for (size_t c = 0; c < table.schema.size(); ++c)
    if (ascii_equal(table.schema[c].first, column)) return c;
  return std::nullopt;
}

// True when the table shows the column with the type.
bool shows_type(const values::Table* table, std::string_view column, std::string_view type) {
  const auto now = column_type(table, column);
  return now && edit::same_type(*now, type);
}

// Whether the error lies in the text `after` appended to `before` (a step
// at the end of the script).
bool in_appended(const Diagnostic& error, std::string_view before, std::string_view after) {
  if (!error.offset) return false;
  const auto differ = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
  const auto start = static_cast<uint64_t>(differ.second - after.begin());
  return *error.offset >= start && *error.offset < start + (after.size() - before.size());
}

}  // namespace

// An edit runs its edited text once where it can. A retype and a rename
// are written and run together: the run tells which step failed by where
// its error lies, and shows the column renamed with the type asked for.
// Either way of retyping needs the script's table before it (the column's
// type, and the table the cast gives): a table held from a run of this very
// text gives it, with what that run saved and printed, while the files it
// read are unchanged; only without one is the script run as it is, once. A
// schema edit stands only when its run gives the very table the cast gives
// over that one, painted alike, and saves and prints what the script did;
// else the cast is written, one run more.
EditOutcome Workspace::edit_column(std::string_view source, std::string_view column,
                                   const std::optional<std::string>& new_name,
                                   const std::optional<std::string>& new_type) {
  const bool retype = new_type && !new_type->empty();
  if (retype) {
    const auto& editable = editable_types();
    if (std::find(editable.begin(), editable.end(), *new_type) == editable.end())
      throw Rejection{fmt::format("{} isn't a column type the grid can set.", values::debug_quoted(*new_type))};
  }
  std::optional<std::string> rename_to;
  if (new_name) {
    const std::string_view name = values::unicode::trim_white_space(*new_name);
    if (!name.empty() && !ascii_equal(name, column)) rename_to = std::string(name);
  }
  const std::string quoted = values::debug_quoted(column);
  const auto cannot_make = [&](std::string_view why) {
    return Rejection{fmt::format("Can't make {} {}: {}", quoted, *new_type, why)};
  };
  const auto cannot_rename = [&](std::string_view why) { return Rejection{fmt::format("Can't rename {}: {}", quoted, why)}; };
  // A step calls the built-ins the grid means, never the script's own
  // functions of their names.
  const auto own = [](std::string_view name, std::string_view to) {
    return fmt::format("the script has its own {0}, so the step would call it, not the built-in {0}(); rename yours "
                       "to {1}.",
                       name, to);
  };
  constexpr std::string_view kToRetype = "change the column's type";
  constexpr std::string_view kToRename = "rename the column";
  std::string rename_step;
  std::vector<std::string> rename_calls;
  if (rename_to) {
    rename_step = fmt::format("rename({}, {})", edit::text_literal(column), edit::text_literal(*rename_to));
    rename_calls = edit::called_functions(rename_step);
    if (const auto name = edit::declared_function(source, rename_calls)) throw cannot_rename(own(*name, kToRename));
  }
  // The retyped text with the rename after it.
  const auto renamed = [&](const std::string& text) { return rename_to ? append(text, rename_step) : text; };

  // The action's runs write nothing, and only the one it answers with is
  // shown.
  const file_bridge::WithheldEffects withheld;
  const auto answer = [&](std::string text, Evaluation run) {
    RunResult shown = adopt(text, std::move(run));
    record(text, shown);
    return EditOutcome{std::move(text), std::move(shown)};
  };
  // The table a run of this very text gave, when one is held and the files
  // that run read are as it read them.
  const std::optional<uint64_t> held = held_from(source);
  const auto needs_table = [&](values::Kind kind) {
    if (auto refusal = no_table_for_steps(kind)) throw Rejection{std::move(*refusal)};
  };
  if (held) needs_table(origins.at(*held).kind);
  // A failed run of the edited text: a script whose value is no table is
  // told so, the steps can't work on it; else the failure is the rename's
  // when it lies in the rename step, the retype's otherwise.
  const auto failed = [&](const std::string& retyped, const std::string& text, const Diagnostic& error) {
    if (!held) {
      std::optional<values::Type> type;
      try {
        type = calculator().check(source);
      } catch (const values::ExpressionError&) {
      }
      if (type && type->name() == "column") needs_table(values::Kind::Column);
      if (type && type->name() == "array") needs_table(values::Kind::Array);
    }
    if (!retype || (rename_to && in_appended(error, retyped, text))) return cannot_rename(error.message);
    return cannot_make(error.message);
  };
  if (!retype && !rename_to) return answer(std::string(source), grid_run(source));

  if (!retype) {
    const std::string text = renamed(std::string(source));
    Evaluation run = grid_run(text);
    if (run.result.error) throw failed(std::string(source), text, *run.result.error);
    if (const auto name = bound_function(run.result, rename_calls)) throw cannot_rename(own(*name, kToRename));
    return answer(text, std::move(run));
  }

  const std::string& type = *new_type;
  const std::string shown_as = rename_to ? values::to_snake_case(*rename_to) : std::string(column);
  // The script's table before the edit, with the types the check proved,
  // and what the script saves and prints.
  std::optional<values::Table> before;
  file_bridge::RunOutputs before_outputs;
  bool before_read = false;
  const auto script_table = [&]() -> const values::Table* {
    if (!before_read) {
      before_read = true;
      if (held) {
        before = tables.at(*held);
        before_outputs = origins.at(*held).outputs;
      } else {
        Evaluation plain = grid_run(source);
        if (plain.result.ok) needs_table(plain.kind);
        before = std::move(plain.table);
        before_outputs = std::move(plain.outputs);
      }
    }
    return before ? &*before : nullptr;
  };
  // The table the cast of the column, of the type `current`, and the rename
  // after it give over `table`, as a fresh session of built-ins alone gives
  // them; none when that gives no table, a Rejection when it fails. A column
  // no reference can name is cast under a stand-in name one can: the same
  // cast, which only a schema edit is held to (no cast step names it).
  const auto cast_of = [&](const values::Table& table,
                           const std::optional<std::string>& current) -> std::optional<values::Table> {
    if (edit::writes_column_reference(column)) {
      std::vector<std::string> steps{cast_step(column, type, current)};
      if (rename_to) steps.push_back(rename_step);
      return through(table, steps);
    }
    const std::optional<size_t> at = column_index(table, column);
    if (!at) return std::nullopt;
    values::Table stand_in{table.schema, table.columns, {}};
    std::string name = "retyped";
    for (int n = 1; column_index(stand_in, name); ++n) name = fmt::format("retyped_{}", n);
    stand_in.schema[*at].first = name;
    const std::string steps[] = {cast_step(name, type, current)};
    std::optional<values::Table> cast = through(std::move(stand_in), steps);
    const std::optional<size_t> back = cast ? column_index(*cast, name) : std::nullopt;
    if (!back) return std::nullopt;
    cast->schema[*back].first = table.schema[*at].first;
    // The stand-in's rules were left behind: the cast keeps a table's rules.
    cast = values::Table::with_rules(std::move(*cast), table.rules);
    if (!rename_to) return cast;
    const std::string rename[] = {rename_step};
    return through(std::move(*cast), rename);
  };

  if (const std::optional<std::string> edited = schema_edited(root, source, column, type)) {
    const std::string text = renamed(*edited);
    // A trial: a failure of the schema edit itself is never told, the cast
    // is tried instead, so a load in it stops at its first problem (one in
    // the rename step after it, which is told, is met by no load).
    Evaluation run = [&] {
      const file_bridge::TrialRun trial;
      return grid_run(text);
    }();
    if (run.result.error) {
      // A rename that fails fails after a cast too.
      if (rename_to && in_appended(*run.result.error, *edited, text)) throw failed(*edited, text, *run.result.error);
    } else {
      if (const auto name = bound_function(run.result, rename_calls)) throw cannot_rename(own(*name, kToRename));
      // The type asked for is not enough: the file read with it may group,
      // sort or match other rows, type other columns the script makes from
      // it, or give its own texts for cells the script showed otherwise, and
      // so may what the script saves and prints on the way. The edit stands
      // only when the script then gives the table the cast gives, cell for
      // cell and with every cell painted alike (a rule's captured values may
      // come of the column too), and saves and prints what it does as it
      // is, byte for byte: the cast step at its end leaves those alone.
      const values::Table* got = run.table ? &*run.table : nullptr;
      if (got && shows_type(got, shown_as, type)) {
        const values::Table* from = script_table();
        if (from && from->row_count() == got->row_count() && from->schema.size() == got->schema.size()) {
          std::optional<values::Table> want;
          try {
            want = cast_of(*from, column_type(from, column));
          } catch (const Rejection&) {
          }
          if (want && !table_difference(*got, *want, "").has_value() && painted_alike(*got, *want) &&
              run.outputs.same_as(before_outputs))
            return answer(text, std::move(run));
        }
      }
    }
    // The schema edit didn't give the cast's table: the cast does it.
  }

  // Before anything more runs: a column the cast can't name fails here.
  try {
    edit::column_reference(column);
  } catch (const edit::EditError& e) {
    throw Rejection{e.text};
  }
  const values::Table* from = script_table();
  const std::optional<std::string> current = column_type(from, column);
  const std::string step = cast_step(column, type, current);
  const std::vector<std::string> cast_calls = edit::called_functions(step);
  if (const auto name = edit::declared_function(source, cast_calls)) throw cannot_make(own(*name, kToRetype));
  const std::string with_cast = append(source, step);
  const std::string text = renamed(with_cast);
  Evaluation run = grid_run(text);
  if (run.result.error) throw failed(with_cast, text, *run.result.error);
  if (const auto name = bound_function(run.result, cast_calls)) throw cannot_make(own(*name, kToRetype));
  if (const auto name = bound_function(run.result, rename_calls)) throw cannot_rename(own(*name, kToRename));
  // As for a schema edit, the run must show the type asked for.
  const values::Table* got = run.table ? &*run.table : nullptr;
  if (!shows_type(got, shown_as, type)) {
    const std::optional<std::string> now = column_type(got, shown_as);
    throw cannot_make(fmt::format("after the step the column is {}.", now ? *now : "gone"));
  }
  // The edited script must give the table before it through the steps as
  // the built-ins alone give them, cell for cell.
  const auto difference = [&](const values::Table& table, std::string_view want_is) -> std::optional<std::string> {
    std::optional<values::Table> want;
    try {
      want = cast_of(table, current);
    } catch (const Rejection& r) {
      return fmt::format("a table where the steps alone fail ({})", r.text);
    }
    if (!want) return "a table where the steps alone give none";
    return table_difference(*got, *want, want_is);
  };
  std::optional<std::string> differs = from ? difference(*from, "the cast gives") : std::nullopt;
  if (differs && held) {
    // The files it reads may have changed since it gave the held table:
    // the steps must give what they give over what it gives now.
    const std::optional<values::Table> plain = grid_run(source).table;
    if (plain && table_difference(*plain, *from, "").has_value()) differs = difference(*plain, "the cast gives");
  }
  if (differs)
    throw cannot_make(
        fmt::format("with the step the script gives {}; change the type in the script by hand.", *differs));
  return answer(text, std::move(run));
}

}  // namespace zelk::workspace
