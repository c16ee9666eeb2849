// A closure written where a built-in expects a row expression: its
// parameters become the names of the row scope ("_", or "acc" and "_"), and
// its body is the row expression. A parameter that a row expression nested
// in the body reads is bound to a variable first, since [_] and [acc] there
// are the nested call's own.
#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/argument_rewrites.h"
#include "engine/functions/aggregates/aggregate.h"
#include "engine/functions/registry/own_rows.h"
#include "engine/namespaces/namespaces.h"

namespace zelk::eval {

namespace {

// The names a row expression at this argument index reads, in the order
// closure parameters take them.
std::span<const std::string_view> scope_names(size_t row_argument) {
  static constexpr std::string_view kElement[] = {"_"};
  static constexpr std::string_view kAccumulated[] = {"acc", "_"};
  if (row_argument < 2) return kElement;
  return kAccumulated;
}

// The body with the parameters that nested row expressions read bound
// first, in the order of the parameters: each to the row-scope name it
// stands for.
syntax::NodePtr binding_read_parameters(syntax::NodePtr body, const std::vector<syntax::LambdaParam>& params,
                                        const RowScopeRenames& renames, const std::vector<std::string>& read_nested,
                                        uint64_t position) {
  if (read_nested.empty()) return body;
  std::vector<syntax::BlockBinding> bindings;
  for (size_t i = 0; i < params.size(); ++i) {
    const syntax::LambdaParam& param = params[i];
    if (std::find(read_nested.begin(), read_nested.end(), param.name) == read_nested.end()) continue;
    bindings.push_back(syntax::BlockBinding{row_variable(param.name),
                                            syntax::make_node(syntax::Node::Column{renames[i].second, param.position}),
                                            param.position});
  }
  return syntax::make_node(syntax::Node::Block{std::move(bindings), std::move(body), position});
}

bool is_count(const FunctionSpec& entry) { return entry.is_builtin() && entry.name == "count"; }

// count tells its predicate form from its counting form by whether the
// argument reads the element. A closure is always a predicate, also one
// whose body never reads its parameter (|x| false, |x| y > 2), so such a
// body is read through a match on the element with only a catch-all: it
// reads [_], copies nothing but the element, and gives the body's value.
syntax::NodePtr read_as_predicate(syntax::NodePtr body, const FunctionSpec& entry, const FunctionTable& functions,
                                  uint64_t position) {
  if (!is_count(entry) || reads_own_column(*body, functions, "_")) return body;
  syntax::NodePtr element = syntax::make_node(syntax::Node::Column{"_", position});
  return syntax::make_node(syntax::Node::Match{std::move(element), {}, std::move(body), position});
}

// Whether the rewritten call would read the body as a row argument of its
// own: a name (a function to call on the element, or a variable holding
// one), a member of an imported module, or a closure.
bool read_as_row_argument(const syntax::Node& body, const FunctionTable& functions) {
  if (body.is(syntax::NodeKind::Name) || body.is(syntax::NodeKind::Lambda)) return true;
  const auto* member = body.get<syntax::Node::Member>();
  return member && namespace_of(*member->target, functions).has_value();
}

// A body that is a name, a module member or a closure is a value like any
// other: the element's result is that function or closure, as a closure
// stored in a variable gives it. Left bare in the row position, the rewritten
// call would take it once more for a function to call on the element, or a
// closure to bind the element to; a block that binds nothing keeps it a
// value. (Any other body that gives a function is kept a value by the
// call's mark, Call::row_is_closure_body.)
syntax::NodePtr kept_as_value(syntax::NodePtr body, const FunctionTable& functions, uint64_t position) {
  if (!read_as_row_argument(*body, functions)) return body;
  return syntax::make_node(syntax::Node::Block{{}, std::move(body), position});
}

}  // namespace

std::optional<syntax::Call> resolve_lambda_row_scope_arg(const syntax::Call& call, const FunctionSpec& entry,
                                                         const FunctionTable& functions) {
  if (!entry.row_argument || *entry.row_argument >= call.args.size()) return std::nullopt;
  const size_t k = *entry.row_argument;
  const auto* closure = call.args[k]->get<syntax::Node::Lambda>();
  if (!closure) return std::nullopt;

  const std::vector<syntax::LambdaParam>& params = closure->lambda.params;
  const std::span<const std::string_view> names = scope_names(k);
  if (params.empty() || params.size() > names.size()) {
    const std::string takes =
        names.size() == 1 ? std::string("exactly 1 parameter") : fmt::format("1 or {} parameters", names.size());
    throw values::ExpressionError(fmt::format("{}()'s closure takes {}, not {}.", entry.name, takes, params.size()),
                                  closure->position);
  }
  for (const syntax::LambdaParam& param : params) {
    if (!param.type) continue;
    throw values::ExpressionError(
        fmt::format("{}()'s closure parameter {} takes its type from context here; remove the ': {}' annotation.",
                    entry.name, values::debug_quoted(param.name), param.type->to_string()),
        param.position);
  }

  RowScopeRenames renames;
  for (size_t i = 0; i < params.size(); ++i) renames.emplace_back(params[i].name, names[i]);
  std::vector<std::string> read_nested;
  syntax::NodePtr body = substitute_row_scope_names(closure->lambda.body, renames, functions, read_nested);
  syntax::Call rewritten = call.clone();
  body = binding_read_parameters(std::move(body), params, renames, read_nested, closure->position);
  body = read_as_predicate(std::move(body), entry, functions, closure->position);
  rewritten.args[k] = kept_as_value(std::move(body), functions, closure->position);
  rewritten.row_is_closure_body = true;
  return rewritten;
}

std::optional<syntax::Call> resolve_count_values(const syntax::Call& call, const FunctionSpec& entry,
                                                 const FunctionTable& functions) {
  if (!is_count(entry) || call.args.size() != 2) return std::nullopt;
  const syntax::Node& counted = *call.args[1];
  if (!reads_element(counted) || reads_own_column(counted, functions, "_")) return std::nullopt;
  // count takes its predicate form with exactly two arguments whose second
  // reads [_]; a third, blank argument counts nothing and keeps the call in
  // its counting form, as its check and its body read it.
  syntax::Call rewritten = call.clone();
  rewritten.args.push_back(syntax::make_node(syntax::Node::Literal{Value::blank(), call.position}));
  return rewritten;
}

}  // namespace zelk::eval
