// Feeds arbitrary patterns, texts and replacement templates to the regex
// members. A bad pattern or a failed search is an engine error; otherwise
// split's pieces and find_all's matches interleave back into the text,
// replacing every match by "$0" gives the text back, and find is find_all's
// first match.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stdlib/regex/regex.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "fuzz_support.h"

using zelk::fuzz::refusal_is_engine_error;
using zelk::fuzz::require;
using zelk::values::Value;

namespace {

// The member `name` called on `args`.
Value call(const zelk::stdlib::Members& members, std::string_view name, std::vector<Value> args) {
  for (const auto& member : members)
    if (member.name == name) return member.spec.implementation.eager_body()(args);
  __builtin_trap();
}

// Each search may take up to the step limit, and a walk makes one search a
// character: a short text keeps a run within the fuzzer's time limit.
constexpr size_t kLongestText = 64;

// The input's parts between NUL bytes: pattern, text (cut to its longest),
// template.
std::vector<std::string> parts(std::string_view bytes) {
  std::vector<std::string> out;
  for (size_t nul; out.size() < 2 && (nul = bytes.find('\0')) != std::string_view::npos;) {
    out.emplace_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  out.emplace_back(bytes);
  out.resize(3);
  if (out[1].size() > kLongestText) out[1].resize(kLongestText);
  return out;
}

std::vector<std::string> texts(const Value& array) {
  std::vector<std::string> out;
  for (const Value& item : array.as_array().values) out.emplace_back(item.as_text());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zelk::stdlib::Members members = zelk::stdlib::regex::members();
  const std::vector<std::string> in = parts(std::string_view(reinterpret_cast<const char*>(data), size));
  const Value pattern = Value::text(in[0]);
  const Value text = Value::text(in[1]);
  // Texts are UTF-8 throughout the language; an ill-formed one is refused
  // by the search, which the properties below need not cover.
  const bool valid = zelk::values::unicode::is_valid_utf8(in[1]);
  refusal_is_engine_error([&] {
    const std::vector<std::string> found = texts(call(members, "find_all", {text, pattern}));
    const std::vector<std::string> pieces = texts(call(members, "split", {text, pattern}));
    require(valid && pieces.size() == found.size() + 1);
    std::string joined = pieces[0];
    for (size_t i = 0; i < found.size(); ++i) joined += found[i] + pieces[i + 1];
    require(joined == in[1]);
    const Value first = call(members, "find", {text, pattern});
    require(found.empty() ? first.is_blank() : first.as_text() == found[0]);
    require(call(members, "matches", {text, pattern}).as_bool() == !found.empty());
    require(call(members, "replace", {text, pattern, Value::text("$0")}).as_text() == in[1]);
  });
  refusal_is_engine_error([&] { call(members, "replace", {text, pattern, Value::text(in[2])}); });
  return 0;
}
