// The sixteen commands the page sends, as rows: each reads its arguments in
// a fixed order (the first bad one is the one named) and answers JSON.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/runtime/run_budget.h"
#include "engine/values/value.h"
#include "workspace/edit/filter.h"
#include "engine/formatting/format.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace {

// The key as a quoted string, as the page's messages show names.
std::string quoted(std::string_view text) { return values::debug_quoted(text); }

const Json* arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::string text_arg(const Json& args, std::string_view key) {
  const Json* v = arg(args, key);
  if (!v || !v->is_string()) throw Rejection{fmt::format("missing {}", quoted(key))};
  return v->get<std::string>();
}

// A whole number 0 .. 2^64 - 1 written without fraction or exponent; the
// JSON reader keeps such numbers as integers and anything else as a float.
uint64_t u64_arg(const Json& args, std::string_view key) {
  const Json* v = arg(args, key);
  if (v && v->is_number_unsigned()) return v->get<uint64_t>();
  if (v && v->is_number_integer() && v->get<int64_t>() >= 0) return static_cast<uint64_t>(v->get<int64_t>());
  throw Rejection{fmt::format("missing {}", quoted(key))};
}

// The same, or `absent` when the key is not given.
uint64_t optional_u64_arg(const Json& args, std::string_view key, uint64_t absent) {
  return arg(args, key) ? u64_arg(args, key) : absent;
}

std::optional<std::string> optional_text_arg(const Json& args, std::string_view key) {
  const Json* v = arg(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::vector<edit::Filter> filters_arg(const Json& args) {
  const Json* v = arg(args, "filters");
  if (!v) return {};
  try {
    return edit::read_filters(*v);
  } catch (const std::invalid_argument& e) {
    throw Rejection{fmt::format("bad filters: {}", e.what())};
  }
}

// The record of a run or a check made while the built-in calendar stands
// in for the folder's own, which failed to load, says so as the folder's
// answer does; the key is left out otherwise.
Json noted(const Workspace& w, Json record) {
  if (w.calendar_error) record["calendar_error"] = *w.calendar_error;
  return record;
}

Json noted_edit(const Workspace& w, const EditOutcome& outcome) {
  Json record = to_json(outcome);
  record["run"] = noted(w, std::move(record["run"]));
  return record;
}

using Handler = std::function<Json(Workspace&, const Json&)>;

struct Command {
  std::string_view name;
  Handler answer;
};

const std::array<Command, 13>& commands() {
  static const std::array<Command, 13> table = {{
      {"workspace", [](Workspace& w, const Json&) { return to_json(w.info()); }},
      {"run", [](Workspace& w, const Json& a) { return noted(w, to_json(w.run(text_arg(a, "source")))); }},
      {"check", [](Workspace& w, const Json& a) { return noted(w, to_json(w.check(text_arg(a, "source")))); }},
      {"rows",
       [](Workspace& w, const Json& a) {
         const uint64_t table = u64_arg(a, "table");
         const uint64_t start = u64_arg(a, "start");
         const uint64_t count = u64_arg(a, "count");
         // The page asks for the columns in view; without them a window
         // starts at the first column.
         const uint64_t first_column = optional_u64_arg(a, "first_column", 0);
         const uint64_t columns = optional_u64_arg(a, "columns", kWindowColumns);
         // The names and types of those columns, which the shape of a wide
         // table leaves out.
         const Json* headers = arg(a, "headers");
         const bool named = headers && headers->is_boolean() && headers->get<bool>();
         return to_json(w.rows(table, start, count, first_column, columns, named));
       }},
      {"files",
       [](Workspace& w, const Json&) { return to_json_list(w.files()); }},
      {"columns",
       [](Workspace& w, const Json& a) { return to_json_list(w.columns(text_arg(a, "path"))); }},
      {"modules",
       [](Workspace& w, const Json&) { return to_json_list(w.modules()); }},
      {"history", [](Workspace& w, const Json&) { return to_json(w.history); }},
      {"edit_column",
       [](Workspace& w, const Json& a) {
         const std::string source = text_arg(a, "source");
         const std::string column = text_arg(a, "column");
         const auto new_name = optional_text_arg(a, "new_name");
         return noted_edit(w, w.edit_column(source, column, new_name, optional_text_arg(a, "new_type")));
       }},
      {"filter_view",
       [](Workspace& w, const Json& a) {
         const auto filters = filters_arg(a);
         return to_json(w.filter_view(u64_arg(a, "table"), filters));
       }},
      {"filter_step",
       [](Workspace& w, const Json& a) {
         const auto filters = filters_arg(a);
         const std::string source = text_arg(a, "source");
         return noted_edit(w, w.filter_step(source, u64_arg(a, "table"), filters));
       }},
      {"editable_types", [](Workspace&, const Json&) { return Json(editable_types()); }},
      {"complete",
       [](Workspace& w, const Json& a) {
         const std::string source = text_arg(a, "source");
         return to_json(w.complete(source, u64_arg(a, "offset")));
       }},
  }};
  return table;
}

using FileHandler = std::function<Json(const ProjectFolder&, const Json&)>;

struct FileCommand {
  std::string_view name;
  FileHandler answer;
};

// The commands of the project folder's files, which need nothing of a
// workspace. write_file's `expected` and `answered` are optional: absent,
// or not texts, it writes whatever the file holds.
const std::array<FileCommand, 3>& file_commands() {
  static const std::array<FileCommand, 3> table = {{
      {"read_file", [](const ProjectFolder& f, const Json& a) { return Json(f.read_file(text_arg(a, "path"))); }},
      {"write_file",
       [](const ProjectFolder& f, const Json& a) {
         const std::string path = text_arg(a, "path");
         const std::string contents = text_arg(a, "contents");
         f.write_file(path, contents, optional_text_arg(a, "expected"), optional_text_arg(a, "answered"));
         return Json(nullptr);
       }},
      {"create_file",
       [](const ProjectFolder& f, const Json& a) {
         const std::string path = text_arg(a, "path");
         return Json(f.create_file(path, text_arg(a, "contents")));
       }},
  }};
  return table;
}

// The answer of a command, or for a replaceable one kReplaced when a stop
// was asked of it meanwhile (whatever it answered, a failure included).
Json unless_replaced(std::string_view command, const std::function<Json()>& answer) {
  if (!replaceable(command)) return answer();
  try {
    Json json = answer();
    if (eval::StopSignal::asked_here()) throw Rejection{std::string(kReplaced)};
    return json;
  } catch (...) {
    if (eval::StopSignal::asked_here()) throw Rejection{std::string(kReplaced)};
    throw;
  }
}

}  // namespace

bool replaceable(std::string_view command) {
  return command == "check" || command == "complete" || command == "columns" || command == "modules";
}

bool file_command(std::string_view command) {
  return std::any_of(file_commands().begin(), file_commands().end(),
                     [&](const FileCommand& c) { return c.name == command; });
}

Json dispatch_file(const ProjectFolder& folder, std::string_view command, const Json& args) {
  for (const FileCommand& c : file_commands())
    if (c.name == command) return c.answer(folder, args);
  throw Rejection{fmt::format("unknown command {}", quoted(command))};
}

Json Workspace::dispatch(std::string_view command, const Json& args) {
  if (file_command(command)) return dispatch_file(folder(), command, args);
  for (const Command& c : commands()) {
    if (c.name != command) continue;
    Json answer = unless_replaced(command, [&] { return c.answer(*this, args); });
    if (answer_bytes(answer, kAnswerBytes) > kAnswerBytes)
      throw Rejection{fmt::format("The answer is larger than {} bytes, too large to send.",
                                  values::format_with_commas(static_cast<int64_t>(kAnswerBytes)))};
    return answer;
  }
  throw Rejection{fmt::format("unknown command {}", quoted(command))};
}

}  // namespace zelk::workspace
