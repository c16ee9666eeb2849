// How often an expression may read one cell of its row map, or one
// variable, in one evaluation: the test a loop makes before it hands the
// cell over to that read (RowMap::hand_over), and a call before it hands a
// parameter's value over (HandedVariables), so that the value reaches the
// built-in it is passed to held alone and grows in place. The same for one
// field of the struct a cell or variable holds, read through its fields
// only (RowMap::hand_over_fields, HandedVariables::add_field).
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/evaluator/cast_syntax.h"
#include "engine/evaluator/evaluate.h"
#include "engine/parser/tree_walks.h"
#include "engine/runtime/stack_growth.h"

namespace zelk::eval {

namespace {

// Counts of reads saturate here: read more than once, or maybe so.
constexpr unsigned kMany = 2;

unsigned plus(unsigned a, unsigned b) { return std::min(a + b, kMany); }

// Counts the reads of a cell ([key], with the row map's keys) or of a
// variable (by its name, without keys); or, given a field, the reads of
// that field of the cell or variable ([key]::field), any other read of the
// cell or variable but of another field counting as many: a read of the
// whole, which might come after the field was taken, would find it gone.
class CellReads {
 public:
  CellReads(const Node& expression, const RowKeys* keys, std::string_view key, const Environment& env,
            std::string_view field = {})
      : keys_(keys), key_(key), field_(field), env_(env) {
    collect_bound_names(expression);
  }

  // At most how many times the node reads the cell, one path at a time.
  unsigned reads(const Node& node) const {
    return with_enough_stack([&] { return reads_here(node); });
  }

 private:
  bool is_cell(const Node::Column& column) const {
    if (!keys_) return false;
    return is_row_key(column.name) ? column.name == key_ : row_key(column.name) == key_;
  }
  bool is_variable(const Node::Name& name) const { return !keys_ && name.name == key_; }
  // Whether the node reads the cell or the variable itself.
  bool is_read(const Node& node) const {
    if (const auto* column = node.get<Node::Column>()) return is_cell(*column);
    if (const auto* name = node.get<Node::Name>()) return is_variable(*name);
    return false;
  }
  // What one read of the whole cell or variable counts.
  unsigned whole_read() const { return field_.empty() ? 1 : kMany; }

  // Whether [key] (or the variable) is written anywhere below, closures and
  // the rows of other calls included: a read there may happen any number
  // of times. A variable is also read by a call of its name, and a closure
  // keeps what it calls as well as what it reads.
  bool mentioned(const Node& node) const {
    std::vector<const Node*> pending{&node};
    while (!pending.empty()) {
      const Node* n = pending.back();
      pending.pop_back();
      if (const auto* column = n->get<Node::Column>(); column && is_cell(*column)) return true;
      if (const auto* name = n->get<Node::Name>(); name && is_variable(*name)) return true;
      if (const auto* call = n->get<syntax::Call>(); call && !keys_ && call->name == key_) return true;
      for (const Node* child : syntax::child_nodes(*n)) pending.push_back(child);
    }
    return false;
  }
  unsigned any_mentioned(std::span<const syntax::NodePtr> nodes) const {
    for (const auto& node : nodes)
      if (mentioned(*node)) return kMany;
    return 0;
  }

  // The names the expression binds anywhere (blocks, catch handlers, match
  // arms): a function held under one of them could take a built-in's call
  // over, whose arguments then go wherever that function takes them.
  void collect_bound_names(const Node& expression) {
    std::vector<const Node*> pending{&expression};
    while (!pending.empty()) {
      const Node* n = pending.back();
      pending.pop_back();
      if (const auto* block = n->get<Node::Block>()) {
        for (const syntax::BlockBinding& binding : block->bindings) bound_.push_back(binding.name);
      } else if (const auto* handler = n->get<Node::Catch>(); handler && handler->error_name) {
        bound_.push_back(*handler->error_name);
      } else if (const auto* match = n->get<Node::Match>()) {
        for (const syntax::MatchArm& arm : match->arms) {
          if (arm.type_pattern && arm.type_pattern->binding) bound_.push_back(*arm.type_pattern->binding);
          if (arm.struct_pattern)
            for (const syntax::StructPatternField& field : arm.struct_pattern->fields)
              if (!field.pattern) bound_.push_back(field.name);
        }
      }
      for (const Node* child : syntax::child_nodes(*n)) pending.push_back(child);
    }
  }

  // Whether something other than the built-in may answer a call of the name.
  bool may_take_over(const std::string& name) const {
    return env_.variables.contains(name) || (keys_ && keys_->slot(name)) ||
           std::find(bound_.begin(), bound_.end(), name) != bound_.end();
  }

  // Whether the call is one of a closure the environment holds under its
  // name, which nothing else answers: it evaluates each argument once and
  // hands the values to the closure, as a call of a user function does.
  bool calls_held_closure(const syntax::Call& call) const {
    if (!call.written_name.empty() || env_.functions.find(call.name) ||
        std::find(bound_.begin(), bound_.end(), call.name) != bound_.end())
      return false;
    const auto held = env_.variables.find(call.name);
    if (held == env_.variables.end() || !held->second.is(values::Kind::Function)) return false;
    const values::FunctionValue& function = held->second.as_function();
    // A reference to a registry entry runs as a call of that entry, which
    // may be lazy.
    return !function.type.function_ref_name() && function.spec && function.spec->implementation.is_eager();
  }

  unsigned call_reads(const syntax::Call& call) const {
    // A call of the cell's name looks the cell up for a function to call.
    if (call.name == key_) return kMany;
    ArgumentPasses passes = argument_passes(call, env_.functions);
    if (passes.builtin && may_take_over(call.name)) return any_mentioned(call.args);
    if (passes.kind == ArgumentPasses::Kind::Unknown && calls_held_closure(call))
      passes.kind = ArgumentPasses::Kind::EachOnce;
    unsigned total = 0;
    switch (passes.kind) {
      case ArgumentPasses::Kind::Unknown: return any_mentioned(call.args);
      case ArgumentPasses::Kind::EachOnce:
        for (const auto& arg : call.args) total = plus(total, reads(*arg));
        return total;
      case ArgumentPasses::Kind::ConditionThenBranch:
        return plus(reads(*call.args[0]), std::max(reads(*call.args[1]), reads(*call.args[2])));
      case ArgumentPasses::Kind::BeforeRowArgument: {
        const size_t row_argument = std::min(passes.row_argument, call.args.size());
        for (size_t i = 0; i < row_argument; ++i) total = plus(total, reads(*call.args[i]));
        return plus(total, any_mentioned(std::span(call.args).subspan(row_argument)));
      }
    }
    return kMany;
  }

  unsigned reads_here(const Node& node) const {
    switch (node.kind()) {
      case syntax::NodeKind::Literal: return 0;
      case syntax::NodeKind::Name: return is_variable(node.as<Node::Name>()) ? whole_read() : 0;
      case syntax::NodeKind::Column: return is_cell(node.as<Node::Column>()) ? whole_read() : 0;
      case syntax::NodeKind::Member: {
        // A field-shaped member of a struct reads that field alone; any
        // other member (a cast, a conversion) reads the whole.
        const auto& member = node.as<Node::Member>();
        if (field_.empty() || !is_read(*member.target)) return reads(*member.target);
        if (!is_field_shaped(member.raw_name)) return kMany;
        return member.name == field_ ? 1 : 0;
      }
      // A closure may be called any number of times, and keeps a copy of
      // the row map it is made in.
      case syntax::NodeKind::Lambda: return mentioned(node) ? kMany : 0;
      case syntax::NodeKind::Call: return call_reads(node.as<syntax::Call>());
      case syntax::NodeKind::MethodCall: {
        // A module member's call may be lazy: only the target is sure to
        // be evaluated once.
        const auto& method = node.as<Node::MethodCall>();
        return plus(reads(*method.target), any_mentioned(method.args));
      }
      case syntax::NodeKind::Match: {
        // The subject and the patterns tried, then one arm's result.
        const auto& match = node.as<Node::Match>();
        unsigned tried = reads(*match.subject);
        unsigned result = match.otherwise ? reads(*match.otherwise) : 0;
        for (const syntax::MatchArm& arm : match.arms) {
          tried = plus(tried, reads(*arm.pattern));
          if (arm.struct_pattern)
            for (const syntax::StructPatternField& field : arm.struct_pattern->fields)
              if (field.pattern) tried = plus(tried, reads(*field.pattern));
          result = std::max(result, reads(*arm.result));
        }
        return plus(tried, result);
      }
      default: {
        // Operators, members, struct literals, blocks and catch evaluate
        // each of their parts once at most.
        unsigned total = 0;
        for (const Node* child : syntax::child_nodes(node)) total = plus(total, reads(*child));
        return total;
      }
    }
    return kMany;
  }

  const RowKeys* keys_;
  std::string_view key_;
  std::string_view field_;  // lower case; empty when the whole is counted
  const Environment& env_;
  std::vector<std::string_view> bound_;
};

}  // namespace

bool reads_cell_once(const Node& expression, const RowKeys& keys, size_t slot, const Environment& env) {
  return CellReads(expression, &keys, keys.name(slot), env).reads(expression) <= 1;
}

bool reads_variable_once(const Node& expression, std::string_view name, const Environment& env) {
  return CellReads(expression, nullptr, name, env).reads(expression) <= 1;
}

bool reads_cell_field_once(const Node& expression, const RowKeys& keys, size_t slot, std::string_view field,
                           const Environment& env) {
  return CellReads(expression, &keys, keys.name(slot), env, field).reads(expression) <= 1;
}

bool reads_variable_field_once(const Node& expression, std::string_view name, std::string_view field,
                               const Environment& env) {
  return CellReads(expression, nullptr, name, env, field).reads(expression) <= 1;
}

}  // namespace zelk::eval
