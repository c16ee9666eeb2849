// Running and checking scripts. Every request builds its own session, so
// nothing carries over between runs but what the workspace itself keeps:
// result tables by id, the history, and the names of the last successful
// run for completion.
#include <chrono>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/formatting/format.h"
#include "engine/lexer/char_classes.h"
#include "engine/namespaces/module_source.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "files/functions/file_functions.h"
#include "files/replace_file/withheld_effects.h"
#include "workspace/lib/grid_steps.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

using values::Kind;
using values::Table;
using values::Type;
using values::Value;

namespace {

// A result table stays until a table eight or more ids above it arrives.
constexpr uint64_t kTablesHeld = 8;

// A column, table or array result as the table the grid pages, its column
// types those the check proved (`proven`) where they hold the run's own.
std::optional<Table> result_table(const Value& value, const Type& proven) {
  try {
    if (value.is(Kind::Table)) return with_proven_types(value.as_table(), proven);
    if (value.is(Kind::Column)) {
      const values::Column& c = value.as_column();
      std::vector<values::SchemaEntry> schema{{c.name, c.element_type}};
      return with_proven_types(Table::make(std::move(schema), std::vector<std::vector<Value>>{c.values}), proven);
    }
    if (value.is(Kind::Array)) {
      const values::Array& a = value.as_array();
      std::vector<values::SchemaEntry> schema{{"value", a.element_type}};
      return with_proven_types(Table::make(std::move(schema), std::vector<std::vector<Value>>{a.values}), proven);
    }
  } catch (const values::ExpressionError&) {
  }
  return std::nullopt;
}

// A run's bindings, and in `types` the type of each let and const. Each
// type text is written into the room the answer lists it in.
std::vector<Binding> bindings_of(const eval::Evaluated& run, std::map<std::string, values::Type>& types) {
  std::vector<Binding> out;
  types.clear();
  // Bindings of one table share its type: a table of thousands of columns
  // bound a thousand times is one type of them, not a thousand.
  std::unordered_map<const Table*, Type> table_types;
  const auto type_of = [&](const Value& value) {
    if (!value.is(Kind::Table)) return values::type_of(value);
    const auto [kept, fresh] = table_types.try_emplace(&value.as_table());
    if (fresh) kept->second = values::type_of(value);
    return kept->second;
  };
  // Names that begin with two underscores are the ones the system binds
  // itself (a destructuring let's temporary): no binding the user wrote.
  for (const auto& [name, value] : run.variables) {
    if (name.starts_with("__")) continue;
    const values::Type& type = types[name] = type_of(value);
    out.push_back({name, type.shown(kBindingTypeBytes), "let"});
  }
  for (const auto& [name, spec] : run.functions) {
    if (name.find("::") != std::string::npos) continue;
    Binding b{name, "fn", "fn"};
    if (spec->shape) {
      const auto& data = spec->shape->data;
      if (std::holds_alternative<eval::TypeShape::Struct>(data)) {
        b = {name, "struct", "type"};
      } else if (const auto* e = spec->shape->get<eval::TypeShape::Enum>()) {
        b = {name, e->error_set ? "error set" : "enum", "type"};
      } else if (const auto* m = spec->shape->get<eval::TypeShape::Module>()) {
        b = {name, m->module, "module"};
      } else if (const auto* c = spec->shape->get<eval::TypeShape::Constant>()) {
        const values::Type& type = types[name] = c->type();
        b = {name, type.shown(kBindingTypeBytes), "const"};
      } else if (const auto* alias = spec->shape->get<eval::TypeShape::TypeAlias>()) {
        b = {name, alias->type.shown(kBindingTypeBytes), "type"};
      } else if (spec->signature) {
        b.type = spec->signature->shown(kBindingTypeBytes);
      }
    } else if (spec->signature) {
      b.type = spec->signature->shown(kBindingTypeBytes);
    }
    out.push_back(std::move(b));
  }
  std::sort(out.begin(), out.end(),
            [](const Binding& a, const Binding& b) { return std::tie(a.kind, a.name) < std::tie(b.kind, b.name); });
  return out;
}

bool is_type_member(std::string_view name) {
  return name.find("::") != std::string_view::npos && !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
}

// The text before the first line feed, without one carriage return before it.
std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// "1 row", "1,234 rows": the count with its digits grouped, the word
// singular for one.
std::string count_of(uint64_t n, std::string_view word) {
  return fmt::format("{} {}{}", values::add_thousands_separators(std::to_string(n)), word, n == 1 ? "" : "s");
}

std::string summary_of(const RunResult& r) {
  if (!r.ok) return fmt::format("✖ {}", first_line(r.error ? r.error->message : ""));
  if (r.table)
    return fmt::format("{} × {}", count_of(r.table->rows, "row"), count_of(r.table->column_count, "column"));
  if (r.display) {
    const std::string_view line = first_line(*r.display);
    const std::string_view cut = line.substr(0, values::unicode::byte_offset(line, 80));
    return fmt::format("{}  ({})", cut, r.type.value_or(""));
  }
  return "done";
}

u128 now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<u128>(ms);
}

bool is_blank_text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const values::unicode::Decoded d = values::unicode::decode(text, i);
    if (!syntax::chars::is_white_space(d.code_point)) return false;
    i += d.length;
  }
  return true;
}

// The project's modules, each module file read noted as a file the run
// reads (WithheldEffects): a script may write a module it imports. It is
// named by its path in the project, as the script writes it, never by
// where the project lies.
class NotedModules final : public eval::ModuleSource {
 public:
  explicit NotedModules(std::filesystem::path root) : root_(root), modules_(std::move(root)) {}
  eval::ModuleLoad load(std::string_view module_name) const override {
    file_bridge::WithheldEffects* withheld = file_bridge::WithheldEffects::current();
    if (withheld != nullptr && eval::is_module_name(module_name)) {
      const std::string file = std::string(module_name) + ".zelk";
      withheld->note_read(root_ / file, file);
    }
    return modules_.load(module_name);
  }

 private:
  std::filesystem::path root_;
  eval::DirModules modules_;
};

}  // namespace

eval::Calculator Workspace::calculator() const { return calculator(std::make_shared<const NotedModules>(root)); }

eval::Calculator Workspace::calculator(std::shared_ptr<const eval::ModuleSource> modules) const {
  eval::FunctionTable functions = eval::default_functions();
  file_bridge::register_functions(functions);
  return eval::Calculator::with_functions(std::move(functions)).with_modules(std::move(modules));
}

TableShape Workspace::register_table(Table table, TableOrigin origin) {
  const uint64_t id = next_id++;
  const auto aged = [&](const auto& entry) { return entry.first + kTablesHeld <= id; };
  std::erase_if(tables, aged);
  std::erase_if(origins, aged);
  TableShape shape = shape_of(id, table);
  tables.emplace(id, std::move(table));
  origins.emplace(id, std::move(origin));
  hold_within_bytes();
  return shape;
}

void Workspace::hold_within_bytes() {
  std::erase_if(held_bytes, [&](const auto& entry) { return !tables.contains(entry.first) && !views.contains(entry.first); });
  size_t total = 0;
  const auto measure = [&](const std::map<uint64_t, Table>& held) {
    for (const auto& [id, table] : held) {
      const auto [entry, fresh] = held_bytes.try_emplace(id);
      if (fresh) entry->second = table.held_bytes();
      total += entry->second;
    }
  };
  measure(tables);
  measure(views);
  while (total > kHeldTableBytes && tables.size() > 1) {
    const uint64_t oldest = tables.begin()->first;
    total -= held_bytes[oldest];
    held_bytes.erase(oldest);
    origins.erase(oldest);
    tables.erase(oldest);
  }
  prune_styles();
}

Workspace::Evaluation Workspace::evaluate(std::string_view source) {
  ++script_runs;
  const auto started = std::chrono::steady_clock::now();
  std::optional<eval::Evaluated> evaluated;
  std::optional<values::ExpressionError> failure;
  Evaluation out;
  {
    file_bridge::NotedOutputs noted;
    const beneath::NotedReads reads;
    eval::Calculator session = calculator();
    try {
      evaluated = session.eval(source);
    } catch (const values::ExpressionError& e) {
      failure = e;
    }
    out.outputs = noted.take();
    out.reads = reads.reads();
  }
  RunResult& result = out.result;
  result.elapsed_ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() * 1000.0;
  if (failure) {
    result.error = Diagnostic::from_error(source, *failure);
    // What the run warned before it failed (a cell read as ∞ that the
    // failure comes of) is told with it.
    result.warnings = listed_warnings(std::move(failure->warnings));
    return out;
  }
  eval::Evaluated& run = *evaluated;
  result.ok = true;
  out.kind = run.value.kind();
  out.table = result_table(run.value, run.type);
  if (!out.table && !(run.value.is_blank() && run.type.name() == Type::kBlank)) {
    // Written into the room the answer shows it in (shown_text's), so a
    // value that stands for far more text is never shown whole first.
    std::string display;
    values::append_result(display, run.value, kShownTextBytes);
    result.display = std::move(display);
  }
  result.bindings = listed_bindings(bindings_of(run, out.binding_types));
  for (const auto& [name, spec] : run.functions)
    if (is_type_member(name)) out.type_member_names.push_back(name);
  result.type = shown_type(run.type);
  result.warnings = listed_warnings(std::move(run.warnings));
  return out;
}

RunResult Workspace::adopt(std::string_view source, Evaluation run) {
  views.clear();
  if (run.result.ok) {
    if (run.table)
      run.result.table = register_table(std::move(*run.table),
                                        {std::string(source), run.kind, std::move(run.outputs), std::move(run.reads)});
    binding_types = std::move(run.binding_types);
    type_member_names = std::move(run.type_member_names);
  }
  return std::move(run.result);
}

RunResult Workspace::run_quietly(std::string_view source) { return adopt(source, evaluate(source)); }

Workspace::Evaluation Workspace::grid_run(std::string_view source) {
  const file_bridge::WithheldEffects* withheld = file_bridge::WithheldEffects::current();
  if (withheld == nullptr) throw std::logic_error("a grid action ran a script with its effects not withheld");
  Evaluation run = evaluate(source);
  // Only a run that writes can tell what such a script gives: the file the
  // user's next run reads is the one this run would have written.
  if (const auto file = withheld->read_back())
    throw Rejection{fmt::format("The script reads {}, which it also writes, and a grid action writes no file, so it "
                                "can't tell what the script gives; add the step to the script by hand.",
                                values::debug_quoted(*file))};
  if (withheld->asked_input())
    throw Rejection{"The script reads input(), and a grid action takes no input, so it can't tell what the script "
                    "gives; add the step to the script by hand."};
  return run;
}

std::optional<uint64_t> Workspace::held_from(std::string_view source) const {
  for (auto it = origins.rbegin(); it != origins.rend(); ++it)
    if (it->second.source == source && tables.contains(it->first))
      return beneath::still_read(it->second.reads) ? std::optional(it->first) : std::nullopt;
  return std::nullopt;
}

void Workspace::record(std::string_view source, const RunResult& result) {
  HistoryEntry entry{std::string(source), result.ok, summary_of(result), result.elapsed_ms, now_ms()};
  const auto bytes_of = [](const HistoryEntry& kept) { return to_json(kept).dump().size() + 1; };
  const size_t bytes = bytes_of(entry);
  if (bytes > kHistoryBytes) return;
  size_t oldest = 0;
  while (oldest < history.size() && (history.size() - oldest >= kHistoryRuns || history_bytes + bytes > kHistoryBytes))
    history_bytes -= bytes_of(history[oldest++]);
  history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(oldest));
  history.push_back(std::move(entry));
  history_bytes += bytes;
}

RunResult Workspace::run(std::string_view source) {
  RunResult result = run_quietly(source);
  record(source, result);
  return result;
}

CheckResult Workspace::check(std::string_view source) const {
  if (is_blank_text(source)) return {};
  try {
    const eval::Calculator session = calculator();
    return {true, shown_type(session.check(source)), std::nullopt};
  } catch (const values::ExpressionError& e) {
    return {false, std::nullopt, Diagnostic::from_error(source, e)};
  }
}

}  // namespace zelk::workspace
