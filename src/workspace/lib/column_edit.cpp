// Column edits from the grid's menu, written into the script: a retype
// edits the schema of the load() that reads the column when that gives the
// wanted type, else appends a cast; a rename appends a rename step. Every
// edited script is run before it is answered; held tables never change.
#include <map>

#include <fmt/format.h>

#include "files/readers/cells.h"
#include "workspace/edit/edit.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/lexer/tokenizer.h"
#include "engine/parser/parser.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "workspace/lib/grid_steps.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace {

using eval::table_verbs::ascii_equal;


// The type text of the run's result-table column named like `column`.
std::optional<std::string> column_type(const RunResult& run, std::string_view column) {
  if (!run.table) return std::nullopt;
  for (const ColumnInfo& c : run.table->columns)
    if (ascii_equal(c.name, column)) return c.type;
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

// True when the run shows the column with the type.
bool shows_type(const RunResult& run, std::string_view column, std::string_view type) {
  const auto now = column_type(run, column);
  return !run.error && now && edit::same_type(*now, type);
}

}  // namespace

// Every edited text is run once, and the run of the last one is the
// command's run. A retype and a rename are first written and run together:
// when that run passes what the two steps one after the other would check,
// it is the run they would have ended with, and one run stands for three.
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
  const auto renamed = [&](std::string_view text) { return append(text, rename_step); };

  // The script's table before the edit, when a run fetched it (a cast needs
  // the column's current type), and the steps appended to it so far: the
  // edited script must give that table through those steps as the
  // built-ins alone give them, cell for cell.
  std::optional<values::Table> before;
  std::vector<std::string> steps;
  const auto differs = [&](const RunResult& run, std::string_view want_is) -> std::optional<std::string> {
    if (!before) return std::nullopt;
    if (!run.table) return "no table";
    std::optional<values::Table> want;
    try {
      want = through(*before, steps);
    } catch (const Rejection& r) {
      return fmt::format("a table where the steps alone fail ({})", r.text);
    }
    if (!want) return "a table where the steps alone give none";
    return table_difference(tables.at(run.table->id), *want, want_is);
  };

  // The retyped text with the rename after it, and its run, when both were tried together.
  std::optional<EditOutcome> together;
  const auto try_together = [&](std::string_view retyped, const auto& accepted) {
    if (!rename_to) return false;
    try {
      together = EditOutcome{renamed(retyped), {}};
    } catch (const Rejection&) {
      return false;  // the steps one by one say why
    }
    together->run = run_quietly(together->source);
    if (bound_function(together->run, rename_calls)) return false;
    steps.push_back(rename_step);
    const bool same = accepted(together->run) && !differs(together->run, "");
    steps.pop_back();
    return same;
  };
  const auto answer = [&](EditOutcome done) {
    record(done.source, done.run);
    return done;
  };

  std::string working(source);
  std::optional<EditOutcome> done;
  if (retype) {
    const std::string& type = *new_type;
    const std::string shown_as = rename_to ? values::to_snake_case(*rename_to) : std::string(column);
    if (std::optional<std::string> edited = schema_edited(root, working, column, type)) {
      if (try_together(*edited, [&](const RunResult& r) { return shows_type(r, shown_as, type); }))
        return answer(std::move(*together));
      RunResult check = run_quietly(*edited);
      if (shows_type(check, column, type)) done = EditOutcome{std::move(*edited), std::move(check)};
    }
    if (!done) {
      // Before anything runs: a column the cast can't name fails here.
      try {
        edit::column_reference(column);
      } catch (const edit::EditError& e) {
        throw Rejection{e.text};
      }
      const RunResult plain = run_quietly(working);
      if (plain.table) before = tables.at(plain.table->id);
      const std::string cast_step = fmt::format("set_column({}, {})", edit::text_literal(column),
                                                edit::cast_expression(column, type, column_type(plain, column)));
      const std::vector<std::string> cast_calls = edit::called_functions(cast_step);
      if (const auto name = edit::declared_function(working, cast_calls)) throw cannot_make(own(*name, kToRetype));
      std::string with_cast = append(working, cast_step);
      steps.push_back(cast_step);
      if (try_together(with_cast, [&](const RunResult& r) {
            return shows_type(r, shown_as, type) && !bound_function(r, cast_calls);
          }))
        return answer(std::move(*together));
      RunResult check = run_quietly(with_cast);
      if (check.error) throw cannot_make(check.error->message);
      if (const auto name = bound_function(check, cast_calls)) throw cannot_make(own(*name, kToRetype));
      // As for a schema edit, the run must show the type asked for.
      if (!shows_type(check, column, type)) {
        const std::optional<std::string> now = column_type(check, column);
        throw cannot_make(fmt::format("after the step the column is {}.", now ? *now : "gone"));
      }
      if (const auto difference = differs(check, "the cast gives"))
        throw cannot_make(fmt::format("with the step the script gives {}; change the type in the script by hand.",
                                      *difference));
      done = EditOutcome{std::move(with_cast), std::move(check)};
    }
    working = done->source;
  }
  if (rename_to) {
    std::string text = renamed(working);
    RunResult check = together && together->source == text ? std::move(together->run) : run_quietly(text);
    if (check.error) throw cannot_rename(check.error->message);
    if (const auto name = bound_function(check, rename_calls)) throw cannot_rename(own(*name, kToRename));
    steps.push_back(rename_step);
    if (const auto difference = differs(check, "the steps give"))
      throw cannot_rename(fmt::format("with the step the script gives {}; rename the column in the script by hand.",
                                      *difference));
    done = EditOutcome{std::move(text), std::move(check)};
  }
  if (!done) return {working, run(working)};
  return answer(std::move(*done));
}

}  // namespace zelk::workspace
