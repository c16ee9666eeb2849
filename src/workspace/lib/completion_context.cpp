// Gathering what completion reads: built-in names, the project's files and
// modules, what the last successful run bound, and module members through
// the workspace's cache.
#include <algorithm>

#include "engine/evaluator/limits.h"
#include "engine/evaluator/run_pass.h"
#include "engine/runtime/run_budget.h"
#include "engine/namespaces/module_source.h"
#include "engine/namespaces/standard_modules.h"
#include "engine/values/unicode.h"
#include "files/functions/file_functions.h"
#include "workspace/edit/edit.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace {

// The `chars` characters before byte `offset` of the text.
std::string_view word_before(std::string_view text, uint64_t offset, uint64_t chars) {
  size_t start = static_cast<size_t>(std::min<uint64_t>(offset, text.size()));
  const size_t end = start;
  for (uint64_t n = 0; n < chars && start > 0; ++n)
    do --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
  return text.substr(start, end - start);
}

bool begins_with_ignoring_case(std::string_view label, std::string_view word) {
  return label.size() >= word.size() &&
         std::equal(word.begin(), word.end(), label.begin(),
                    [](char a, char b) { return values::unicode::ascii_lower(a) == values::unicode::ascii_lower(b); });
}

// The items as the answer gives them: each detail cut as a binding's type
// is (written so already: CompletionContext::detail_bytes), and the items
// while they come to kCompletionBytes as JSON, those
// whose label begins with the word being written first. A table of
// thousands of columns offers each of them after "[", once for every
// binding that holds it.
Completions bounded(Completions completions, std::string_view source, uint64_t offset) {
  // An item's JSON and its comma: {"label":…,"kind":…,"detail":…},
  const auto bytes = [](const Completion& c) {
    return json_text_bytes(c.label) + json_text_bytes(c.kind) + (c.detail ? json_text_bytes(*c.detail) + 10 : 0) + 19;
  };
  for (Completion& c : completions.items)
    if (c.detail) cut_json(*c.detail, kBindingTypeBytes);
  size_t total = 0;
  for (const Completion& c : completions.items) {
    total += bytes(c);
    if (total > kCompletionBytes) break;
  }
  if (total <= kCompletionBytes) return completions;
  const std::string_view word = word_before(source, offset, completions.prefix_chars);
  std::stable_partition(completions.items.begin(), completions.items.end(),
                        [&](const Completion& c) { return begins_with_ignoring_case(c.label, word); });
  size_t kept = 0;
  for (total = 0; kept < completions.items.size(); ++kept) {
    total += bytes(completions.items[kept]);
    if (total > kCompletionBytes) break;
  }
  completions.items.resize(kept);
  completions.cut = true;
  return completions;
}

}  // namespace

Completions Workspace::complete(std::string_view source, uint64_t offset) {
  CompletionContext ctx;
  eval::FunctionTable table = eval::default_functions();
  file_bridge::register_functions(table);
  for (const auto& [name, spec] : table)
    if (name.find("::") == std::string::npos) ctx.functions.push_back(name);
  std::sort(ctx.functions.begin(), ctx.functions.end());

  if (!listed_files) files();
  for (const FileEntry& f : *listed_files)
    if (f.kind != "dir" && f.kind != "note") ctx.files.emplace_back(f.path, f.kind);
  for (std::string_view m : eval::kStandardModuleNames) ctx.modules.emplace_back(m);
  for (const auto& [path, kind] : ctx.files) {
    if (kind != "zelk") continue;
    // Only what an import reads as a module name is offered: a file's name
    // may hold anything, and a name the import refuses is never one to pick.
    const std::string_view module = eval::module_of_file(path);
    if (eval::is_module_name(module)) ctx.modules.emplace_back(module);
  }
  ctx.member_lookup = [this](const std::string& module) {
    try {
      return members(module);
    } catch (const Rejection&) {
      return std::vector<std::string>{};
    }
  };
  // The grid's own check for the references it writes.
  ctx.plain_column = edit::writes_column_reference;
  ctx.binding_types = binding_types;
  ctx.qualified_functions = type_member_names;
  ctx.detail_bytes = kBindingTypeBytes;
  // A keystroke's list takes no longer than a check of the script may: past
  // the check's time it answers no items, marked cut, so the next
  // keystroke asks again.
  try {
    const eval::RunBudget clock({.steps = UINT64_MAX, .bytes = UINT64_MAX, .time = eval::kCheckTime});
    return bounded(complete::complete(source, offset, ctx), source, offset);
  } catch (const values::ExpressionError&) {
    Completions stopped;
    stopped.cut = true;
    return stopped;
  }
}

}  // namespace zelk::workspace
