// The regex module's member table and bodies. Each body reads its texts,
// compiles the pattern, then walks the matches; a search that fails part-way
// (or the walk's step budget running out) fails the whole call, so no
// partial result is ever returned. replace's result is at most
// kMaxRegexReplaceGrowth longer than its text; find_all and split never make
// more bytes than their text has.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/native_member.h"
#include "engine/stdlib/regex/pattern.h"
#include "engine/stdlib/regex/regex.h"
#include "engine/values/collection.h"
#include "engine/values/value.h"

namespace zelk::stdlib::regex {

using values::ErrorCategory;
using values::ExpressionError;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

// "regex {}() takes text." for an argument that is no text value.
std::string_view text_of(const Value& value, std::string_view member) {
  if (!value.is_text()) throw ExpressionError(fmt::format("regex {}() takes text.", member));
  return value.as_text();
}

// The subject and the compiled pattern, in the order every body reads them.
struct Input {
  std::string_view text;
  Pattern pattern;
};

Input read(const std::vector<Value>& args, std::string_view member) {
  const std::string_view text = text_of(args[0], member);
  const std::string_view source = text_of(args[1], member);
  return Input{text, Pattern::compile(source)};
}

Value array_of_texts(std::vector<Value> texts) {
  // Every element is a text: built directly, not checked one by one.
  return Value::array(values::Array{std::move(texts), Type::flat("text")});
}

Value matches(std::vector<Value>& args) {
  const Input in = read(args, "matches");
  return Value::boolean(Matches(in.pattern, in.text).next());
}

Value find(std::vector<Value>& args) {
  const Input in = read(args, "find");
  Matches match(in.pattern, in.text);
  return match.next() ? Value::text(match.matched()) : Value::blank();
}

Value find_all(std::vector<Value>& args) {
  const Input in = read(args, "find_all");
  std::vector<Value> found;
  for (Matches match(in.pattern, in.text); match.next();) {
    // An empty match at every byte gives as many values as the text has bytes.
    eval::RunBudget::refuse_growth("regex::find_all", found);
    found.push_back(Value::text(match.matched()));
  }
  return array_of_texts(std::move(found));
}

Value replace(std::vector<Value>& args) {
  const Input in = read(args, "replace");
  const std::string_view source = text_of(args[2], "replace");
  Matches match(in.pattern, in.text);
  if (!match.next()) return std::move(args[0]);
  const Replacement replacement(in.pattern, source);
  std::string out;
  out.reserve(in.text.size());
  size_t kept = 0;  // text[0, kept) is done
  do {
    out.append(in.text.substr(kept, match.start() - kept));
    // The result is out, this expansion and the text after the match: it
    // may pass the text's own length by kMaxRegexReplaceGrowth at most,
    // measured before anything is appended.
    if (out.size() + replacement.length(match) > match.end() + kMaxRegexReplaceGrowth)
      throw_error(ErrorCategory::Value, "regex::replace would make text too long.");
    // What the result comes to at least: made so far, this expansion and
    // the rest of the text.
    eval::RunBudget::refuse_oversized("regex::replace",
                                      out.size() + replacement.length(match) + (in.text.size() - match.end()));
    replacement.append(out, match);
    kept = match.end();
  } while (match.next());
  out.append(in.text.substr(kept));
  return Value::text(std::move(out));
}

Value split(std::vector<Value>& args) {
  const Input in = read(args, "split");
  std::vector<Value> pieces;
  size_t piece = 0;  // where the current piece begins
  for (Matches match(in.pattern, in.text); match.next(); piece = match.end()) {
    eval::RunBudget::refuse_growth("regex::split", pieces);
    pieces.push_back(Value::text(in.text.substr(piece, match.start() - piece)));
  }
  pieces.push_back(Value::text(in.text.substr(piece)));
  return array_of_texts(std::move(pieces));
}

bool all_texts(const std::vector<Type>& args) {
  for (const Type& type : args)
    if (!Param::exact("text").accepts(type)) return false;
  return true;
}

}  // namespace

ModuleMember member(std::string_view name, size_t arg_count, Type result, eval::EagerFn body) {
  auto check = [refusal = fmt::format("regex {}() takes {} text arguments.", name, arg_count),
                result = std::move(result)](const std::vector<Type>& args, const syntax::Call& call) -> Type {
    if (!all_texts(args)) throw ExpressionError(refusal, call.position);
    return result;
  };
  // A constant pattern is compiled to be refused early, then dropped; the
  // call check stamps the call's position on the error.
  auto precheck = [](const std::vector<std::optional<Value>>& constants) {
    if (constants.size() < 2 || !constants[1] || !constants[1]->is_text()) return;
    try {
      Pattern::compile(constants[1]->as_text());
    } catch (ExpressionError& e) {
      e.category = ErrorCategory::Value;
      throw;
    }
  };
  return ModuleMember{std::string(name), eval::FunctionSpec::new_eager(std::string(name), arg_count, arg_count,
                                                                       std::move(check), std::move(body))
                                             .with_precheck(std::move(precheck))};
}

Members members() {
  const Type text = Type::flat("text");
  const Type texts = Type::array_of(text);
  Members list;
  list.push_back(member("matches", 2, Type::flat("boolean"), matches));
  list.push_back(member("find", 2, Type::union_of({text, Type::flat("blank")}), find));
  list.push_back(member("find_all", 2, texts, find_all));
  list.push_back(member("replace", 3, text, replace));
  list.push_back(member("split", 2, texts, split));
  return list;
}

}  // namespace zelk::stdlib::regex
