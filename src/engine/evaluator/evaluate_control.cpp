// Evaluator rules for the forms that bind names: closures (made into
// function values), do blocks and catch. Names are bound in a copy of the
// environment, so none reaches the enclosing one.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/evaluator/closures.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/member_access.h"
#include "engine/parser/tree_walks.h"
#include "engine/runtime/handed_variables.h"

namespace zelk::eval {

Value evaluate_lambda(const Node::Lambda& lambda, const syntax::CheckedType& checked, const Environment& env,
                      const RowMap* row) {
  return make_closure(lambda, checked, env, row);
}

namespace {

// Whether the block reads the variable anywhere (or calls it).
bool block_reads(const Node::Block& block, std::string_view name) {
  std::vector<const Node*> pending{block.result.get()};
  for (const syntax::BlockBinding& binding : block.bindings) pending.push_back(binding.value.get());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const auto* read = node->get<Node::Name>(); read && read->name == name) return true;
    if (const auto* call = node->get<syntax::Call>(); call && call->name == name) return true;
    for (const Node* child : syntax::child_nodes(*node)) pending.push_back(child);
  }
  return false;
}

// Whether the block reads the field `field` of the variable (name::field).
bool block_reads_field(const Node::Block& block, std::string_view name, std::string_view field) {
  std::vector<const Node*> pending{block.result.get()};
  for (const syntax::BlockBinding& binding : block.bindings) pending.push_back(binding.value.get());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const auto* member = node->get<Node::Member>(); member && member->name == field) {
      if (const auto* target = member->target->get<Node::Name>(); target && target->name == name) return true;
    }
    for (const Node* child : syntax::child_nodes(*node)) pending.push_back(child);
  }
  return false;
}

// A field handed over in `from`, which the block reads, goes on to the
// block's copy: the copy's variable gets a struct of its own (its other
// fields shared with `from`'s) holding the field's value alone, taken out
// of `from`'s struct, which nothing reads it from after the block. A
// struct `from` does not hold alone stays shared, and its field is copied
// when read.
bool hand_field_on(const Node::Block& block, Value& from, Value& copy, std::string_view name, std::string_view field) {
  if (!block_reads_field(block, name, field) || !from.is(values::Kind::Struct) || !copy.is(values::Kind::Struct))
    return false;
  // A field handed on before gave the copy a struct of its own already.
  if (&copy.as_struct() == &from.as_struct()) {
    copy = Value();
    const bool alone = from.held_alone();
    copy = from;
    if (!alone) return false;
    copy.mutable_struct();  // the copy's own struct, a clone
  }
  Value* source = field_held_alone(from, field);
  Value* target = field_held_alone(copy, field);
  if (!source || !target) return false;
  *target = std::move(*source);
  return true;
}

}  // namespace

Value evaluate_block(const Node::Block& block, const Environment& env, const RowMap* row) {
  // A block that binds nothing (one a rewrite puts around a value) needs no
  // environment of its own.
  if (block.bindings.empty()) return evaluate_node(*block.result, env, row);
  Environment inner = env;
  // A parameter's value its call handed over, read in the block, goes on
  // to that read from the block's copy.
  std::optional<HandedVariables> handed;
  HandedVariables::into_copy(
      handed, env.variables, inner.variables, [&](std::string_view name) { return block_reads(block, name); },
      [&](Value& from, Value& copy, std::string_view name, std::string_view field) {
        return hand_field_on(block, from, copy, name, field);
      });
  for (const syntax::BlockBinding& binding : block.bindings) {
    Value value = evaluate_node(*binding.value, inner, row);
    inner.variables.insert_or_assign(binding.name, std::move(value));
  }
  return evaluate_node(*block.result, inner, row);
}

// catch handles error values only: an error raised by the expression
// passes through untouched.
Value evaluate_catch(const Node::Catch& node, const Environment& env, const RowMap* row) {
  Value value = evaluate_node(*node.expr, env, row);
  if (!values::is_error_value(value)) return value;
  if (!node.error_name) return evaluate_node(*node.handler, env, row);
  Environment inner = env;
  inner.variables.insert_or_assign(*node.error_name, std::move(value));
  return evaluate_node(*node.handler, inner, row);
}

}  // namespace zelk::eval
