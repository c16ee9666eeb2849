// Compiling an expression for the fast path: each node whose run-time rule
// the fast path reproduces becomes one instruction; any other node, name or
// call leaves the whole expression to the evaluator. Names and calls are
// resolved here once, the way the evaluator resolves them at every step.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/evaluation.h"
#include "engine/fast_path/code.h"
#include "engine/fast_path/limits.h"
#include "engine/runtime/function_spec.h"
#include "engine/user_functions/calls.h"
#include "engine/user_functions/user_function.h"

namespace zelk::eval {

namespace {

using syntax::Node;

// The user functions whose bodies this thread is compiling: a call of one
// of them (recursion) is taken as compiling, since its code is on its way.
thread_local std::vector<const UserFunction*> t_compiling;

struct CompileFailed {};

const FastOp* binary_op(std::string_view op) {
  static constexpr std::pair<std::string_view, FastOp> kOps[] = {
      {"+", FastOp::Add},     {"-", FastOp::Subtract},     {"*", FastOp::Multiply},
      {"/", FastOp::Divide},  {"//", FastOp::FloorDivide}, {"%", FastOp::Modulo},
      {"<", FastOp::Less},    {"<=", FastOp::LessEqual},
      {">", FastOp::Greater}, {">=", FastOp::GreaterEqual}, {"=", FastOp::Equal},
      {"<>", FastOp::NotEqual},
  };
  for (const auto& [text, fast] : kOps)
    if (text == op) return &fast;
  return nullptr;
}

// The function a call of `entry` runs, when it is a user function the fast
// path can call: complete, not generic, without `requires` clauses or a
// `many` parameter, given exactly its parameters.
const UserFunction* callable_user_function(const FunctionSpec& entry, size_t arg_count) {
  // A stub's function is the complete spec its slot was filled with, once.
  std::shared_ptr<const UserFunction> function = entry.user_function;
  if (!function && entry.forward) {
    if (FunctionSpecRef complete = entry.forward->get()) function = complete->user_function;
  }
  if (!function || function->generic || !function->requirements.empty()) return nullptr;
  if (function->params.size() != arg_count || arg_count > kMaxFastParams) return nullptr;
  for (const Param& p : function->params)
    if (p.variadic) return nullptr;
  return function.get();
}

class Compiler {
 public:
  Compiler(FastCode& code, const Environment& env, std::span<const std::string> params,
           std::span<const std::string_view> columns, bool row)
      : code_(code),
        env_(env),
        params_(params),
        columns_(columns),
        row_(row),
        next_slot_(row ? columns.size() : params.size()),
        slots_(next_slot_) {}

  const FastInstr* node(const Node& n) {
    if (++nesting_ > kMaxFastNesting) throw CompileFailed{};
    const FastInstr* instr = node_inner(n);
    --nesting_;
    return instr;
  }

  // The slots the compiled expression uses.
  size_t slots() const { return slots_; }

 private:
  const FastInstr* node_inner(const Node& n) {
    if (const auto* literal = n.get<Node::Literal>()) return constant(literal->value);
    if (const auto* name = n.get<Node::Name>()) return this->name(name->name);
    if (const auto* column = n.get<Node::Column>()) return this->column(column->name);
    if (const auto* unary = n.get<Node::Unary>()) {
      if (unary->op != "-") throw CompileFailed{};
      return emit(FastOp::Negate, {node(*unary->operand)});
    }
    if (const auto* binary = n.get<Node::Binary>()) {
      const FastOp* op = binary_op(binary->op);
      if (!op) throw CompileFailed{};
      const FastInstr* left = node(*binary->left);
      return emit(*op, {left, node(*binary->right)});
    }
    if (const auto* call = n.get<syntax::Call>()) return this->call(*call);
    if (const auto* member = n.get<Node::Member>()) return cast(*member);
    if (const auto* method = n.get<Node::MethodCall>()) return module_call(*method);
    if (const auto* block = n.get<Node::Block>()) return this->block(*block);
    throw CompileFailed{};
  }

  // do ... end: each name a slot of its own, bound in order, seen by the
  // bindings after it and the result, as the evaluator's copy of the
  // environment sees it. Once the block is done its slots are free for
  // the next block.
  const FastInstr* block(const Node::Block& block) {
    if (block.bindings.empty()) return node(*block.result);
    const size_t outer_names = block_names_.size();
    const size_t first = next_slot_;
    std::vector<const FastInstr*> parts;
    for (const syntax::BlockBinding& binding : block.bindings) {
      parts.push_back(node(*binding.value));
      if (next_slot_ == kMaxFastSlots) throw CompileFailed{};
      block_names_.emplace_back(binding.name, next_slot_++);
    }
    slots_ = std::max(slots_, next_slot_);
    parts.push_back(node(*block.result));
    block_names_.resize(outer_names);
    next_slot_ = first;
    const FastInstr* instr = emit(FastOp::Block, std::move(parts));
    code_.instrs.back().slot = static_cast<uint32_t>(first);
    return instr;
  }

  // The slot of a name a block around the node binds, the innermost first.
  std::optional<size_t> block_slot(std::string_view name) const {
    for (auto it = block_names_.rbegin(); it != block_names_.rend(); ++it)
      if (it->first == name) return it->second;
    return std::nullopt;
  }

  const FastInstr* emit(FastOp op, std::vector<const FastInstr*> args) {
    code_.makes_values = code_.makes_values || op == FastOp::Builtin || op == FastOp::Cast;
    FastInstr& instr = code_.instrs.emplace_back();
    instr.op = op;
    instr.args = std::move(args);
    if (!instr.args.empty()) instr.first = instr.args[0];
    if (instr.args.size() > 1) instr.second = instr.args[1];
    return &instr;
  }

  // A text or an array is viewed in the code's own copy.
  const FastInstr* constant(const Value& value) {
    Scalar scalar;
    if (!to_scalar(value, scalar)) throw CompileFailed{};
    if (scalar.kind() == Scalar::Kind::Text || scalar.kind() == Scalar::Kind::Array)
      to_scalar(code_.held.emplace_back(value), scalar);
    FastInstr& instr = code_.instrs.emplace_back();
    instr.constant = scalar;
    return &instr;
  }

  const FastInstr* slot(size_t index) {
    FastInstr& instr = code_.instrs.emplace_back();
    instr.op = FastOp::Slot;
    instr.slot = static_cast<uint32_t>(index);
    return &instr;
  }

  // A variable hides a function or constant of its name: a function body's
  // variables are its parameters, a row expression's are fixed for the run.
  const FastInstr* name(const std::string& name) {
    if (const std::optional<size_t> bound = block_slot(name)) return slot(*bound);
    if (const auto it = std::find(params_.begin(), params_.end(), name); it != params_.end())
      return slot(static_cast<size_t>(it - params_.begin()));
    if (!row_) throw CompileFailed{};
    const auto bound = env_.variables.find(name);
    if (bound == env_.variables.end()) throw CompileFailed{};
    return constant(bound->second);
  }

  const FastInstr* column(const std::string& name) {
    const std::string key = row_key(name);
    const auto it = std::find(columns_.begin(), columns_.end(), std::string_view(key));
    if (it == columns_.end()) throw CompileFailed{};
    return slot(static_cast<size_t>(it - columns_.begin()));
  }

  std::vector<const FastInstr*> arguments(const std::vector<syntax::NodePtr>& nodes) {
    std::vector<const FastInstr*> args;
    for (const auto& arg : nodes) args.push_back(node(*arg));
    return args;
  }

  const FastInstr* call(const syntax::Call& call) {
    // A name bound to a value (a parameter, a variable, [_] or [acc]) may
    // hold a function that takes the call over; such calls stay with the
    // evaluator, as do the forms it answers before any entry.
    if (call.name == "cast" || call.name == "type_of" || call.name == "members") throw CompileFailed{};
    if (env_.variables.contains(call.name) || block_slot(call.name)) throw CompileFailed{};
    if (std::find(columns_.begin(), columns_.end(), std::string_view(call.name)) != columns_.end())
      throw CompileFailed{};
    const FunctionSpec* entry = env_.functions.find(call.name);
    if (!entry || rewrite_evaluated_call(call, *entry, env_)) throw CompileFailed{};
    if (entry->is_builtin()) {
      const bool lazy = entry->implementation.is_lazy();
      if (entry->name == "at" && !lazy && call.args.size() == 2 && held_array(*call.args[0])) return at(call);
      if (entry->name == "len" && !lazy && call.args.size() == 1 && held_array(*call.args[0]))
        return constant(Value::integer(static_cast<int64_t>(held_array(*call.args[0])->as_array().values.size())));
      if (entry->name == "if" && lazy && call.args.size() == 3) return emit(FastOp::If, arguments(call.args));
      if (entry->name == "and" && lazy) return emit(FastOp::And, arguments(call.args));
      if (entry->name == "or" && lazy) return emit(FastOp::Or, arguments(call.args));
      if (entry->name == "not" && !lazy && call.args.size() == 1) return emit(FastOp::Not, arguments(call.args));
      return builtin(*entry, call.args);
    }
    const UserFunction* callee = callable_user_function(*entry, call.args.size());
    if (!callee) throw CompileFailed{};
    // A call makes what its callee's body makes; a call of the body being
    // compiled adds nothing to it, one of another body still compiling may.
    if (std::find(t_compiling.begin(), t_compiling.end(), callee) != t_compiling.end()) {
      code_.makes_values = code_.makes_values || callee != t_compiling.back();
    } else if (const FastCode* body = fast_body(*callee)) {
      code_.makes_values = code_.makes_values || body->makes_values;
    } else {
      throw CompileFailed{};
    }
    const FastInstr* instr = emit(FastOp::CallUser, arguments(call.args));
    code_.instrs.back().callee = callee;
    code_.instrs.back().forward = entry->user_function ? nullptr : entry->forward.get();
    return instr;
  }

  // The array a row expression reads from a variable, or null: the
  // variables are fixed for the run, so the array is too.
  const Value* held_array(const Node& n) const {
    const auto* name = n.get<Node::Name>();
    if (!row_ || !name || block_slot(name->name)) return nullptr;
    const auto bound = env_.variables.find(name->name);
    if (bound == env_.variables.end() || !bound->second.is(values::Kind::Array)) return nullptr;
    return &bound->second;
  }

  // at(array, index) with the array in a variable, which the code holds;
  // an index the array does not have gives up, and the evaluator raises
  // the error.
  const FastInstr* at(const syntax::Call& call) {
    const std::vector<Value>& elements = code_.held.emplace_back(*held_array(*call.args[0])).as_array().values;
    const FastInstr* index = node(*call.args[1]);
    const FastInstr* instr = emit(FastOp::At, {index});
    code_.instrs.back().elements = &elements;
    return instr;
  }

  // A call of a built-in or module member whose body depends on its
  // arguments alone: its kernel on unboxed operands where the fast path has
  // one, else its body on boxed ones.
  const FastInstr* builtin(const FunctionSpec& entry, const std::vector<syntax::NodePtr>& args) {
    if (!entry.pure_body || args.size() > kMaxBuiltinArgs) throw CompileFailed{};
    const FastInstr* instr = emit(FastOp::Builtin, arguments(args));
    code_.instrs.back().builtin = fast_builtin(entry.kernel);
    code_.instrs.back().pure = entry.pure_body;
    return instr;
  }

  // m::f(args) of an imported module m, as the call "m::f" the evaluator
  // makes of it.
  const FastInstr* module_call(const Node::MethodCall& method) {
    const auto* target = method.target->get<Node::Name>();
    if (!target) throw CompileFailed{};
    const FunctionSpec* module = env_.functions.find(target->name);
    if (!module || !module->shape || !module->shape->get<TypeShape::Module>()) throw CompileFailed{};
    const syntax::Call call{target->name + "::" + method.name, method.args, method.position};
    const FunctionSpec* entry = env_.functions.find(call.name);
    if (!entry || rewrite_evaluated_call(call, *entry, env_)) throw CompileFailed{};
    return builtin(*entry, method.args);
  }

  // operand::TEXT, ::INT or ::DECIMAL. The member is a cast when its target
  // names no module or type and its name no declared enum; on the scalars
  // the fast path holds, no field or enum member precedes the cast.
  const FastInstr* cast(const Node::Member& member) {
    const auto target = std::find(std::begin(kCastTargetNames), std::end(kCastTargetNames), member.name);
    if (target == std::end(kCastTargetNames) || env_.functions.find(member.raw_name)) throw CompileFailed{};
    if (const auto* name = member.target->get<Node::Name>()) {
      const FunctionSpec* named = env_.functions.find(name->name);
      if (named && named->shape) throw CompileFailed{};
    }
    const FastInstr* instr = emit(FastOp::Cast, {node(*member.target)});
    code_.instrs.back().cast = static_cast<CastTarget>(target - std::begin(kCastTargetNames));
    return instr;
  }

  FastCode& code_;
  const Environment& env_;
  std::span<const std::string> params_;
  std::span<const std::string_view> columns_;
  bool row_;
  size_t nesting_ = 0;
  // The names the blocks around the node being compiled bind, with their
  // slots, outermost first; the next free slot and the most used.
  std::vector<std::pair<std::string_view, size_t>> block_names_;
  size_t next_slot_;
  size_t slots_;
};

// How many times a run of the code reads each slot, the most on any one
// path (saturating at 2), and the slots it reads as a text a concat or a
// called body grows (FastCode::grows).
class SlotReads {
 public:
  using Counts = std::array<uint8_t, kMaxFastSlots>;

  Counts reads(const FastInstr& instr) {
    Counts counts{};
    switch (instr.op) {
      case FastOp::Constant: return counts;
      case FastOp::Slot: counts[instr.slot] = 1; return counts;
      case FastOp::If: {
        counts = reads(*instr.first);
        const Counts then = reads(*instr.second);
        const Counts otherwise = reads(*instr.args[2]);
        for (size_t k = 0; k < kMaxFastSlots; ++k) counts[k] = plus(counts[k], std::max(then[k], otherwise[k]));
        return counts;
      }
      default:
        for (const FastInstr* arg : instr.args) {
          const Counts more = reads(*arg);
          for (size_t k = 0; k < kMaxFastSlots; ++k) counts[k] = plus(counts[k], more[k]);
        }
        note_growth(instr);
        return counts;
    }
  }

  uint64_t grown() const { return grown_; }

 private:
  static uint8_t plus(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(a + b, 2)); }

  void note_growth(const FastInstr& instr) {
    const auto grow = [&](const FastInstr& operand) {
      if (operand.op == FastOp::Slot) grown_ |= uint64_t{1} << operand.slot;
    };
    if (instr.op == FastOp::Builtin && instr.builtin == fast_builtin(FastKernel::Concat)) {
      // The first piece, after a separator and a skip flag written as such.
      const bool separated = instr.args.size() >= 3 && instr.args[0]->op == FastOp::Constant &&
                             instr.args[0]->constant.kind() == Scalar::Kind::Text &&
                             instr.args[1]->op == FastOp::Constant && instr.args[1]->constant.kind() == Scalar::Kind::Bool;
      grow(*instr.args[separated ? 2 : 0]);
    }
    // A body still compiling (a recursion) tells nothing yet.
    if (instr.op == FastOp::CallUser &&
        std::find(t_compiling.begin(), t_compiling.end(), instr.callee) == t_compiling.end()) {
      const FastCode* callee = fast_body(*instr.callee);
      for (size_t k = 0; callee && k < instr.args.size(); ++k)
        if (callee->grows >> k & 1) grow(*instr.args[k]);
    }
  }

  uint64_t grown_ = 0;
};

std::unique_ptr<const FastCode> compile(const syntax::Node& node, const Environment& env,
                                        std::span<const std::string> params, std::span<const std::string_view> columns,
                                        bool row) {
  auto code = std::make_unique<FastCode>();
  if ((row ? columns.size() : params.size()) > kMaxFastSlots) return nullptr;
  try {
    Compiler compiler(*code, env, params, columns, row);
    code->root = compiler.node(node);
    code->slots = compiler.slots();
    code->plain_call = !code->makes_values && code->slots <= kMaxFastParams;
    if (!row) {
      SlotReads slot_reads;
      const SlotReads::Counts reads = slot_reads.reads(*code->root);
      for (size_t k = 0; k < params.size(); ++k)
        if (reads[k] == 1 && (slot_reads.grown() >> k & 1)) code->grows |= uint64_t{1} << k;
    }
  } catch (const CompileFailed&) {
    return nullptr;
  } catch (const values::ExpressionError&) {
    return nullptr;  // a rewrite refused the call: the evaluator reports it
  }
  return code;
}

std::unique_ptr<const FastCode> compile_body(const UserFunction& f) {
  if (f.generic || !f.requirements.empty() || f.params.size() > kMaxFastParams) return nullptr;
  std::vector<std::string> params;
  Environment env{{}, f.scope};
  for (const Param& p : f.params) {
    if (p.variadic) return nullptr;
    params.push_back(p.name);
    env.variables.insert_or_assign(p.name, Value::blank());
  }
  struct Compiling {
    explicit Compiling(const UserFunction* f) { t_compiling.push_back(f); }
    ~Compiling() { t_compiling.pop_back(); }
    Compiling(const Compiling&) = delete;
    Compiling& operator=(const Compiling&) = delete;
  } compiling(&f);
  return compile(*f.body, env, params, {}, false);
}

}  // namespace

std::shared_ptr<FastBody> new_fast_body() { return std::make_shared<FastBody>(); }

const FastCode* fast_body(const UserFunction& function) {
  FastBody& body = *function.fast;
  if (body.ready.load(std::memory_order_acquire)) [[likely]]
    return body.code.get();
  // Compiling a body may compile the bodies it calls, never its own again
  // (t_compiling), so the lock is never taken twice by one thread.
  const std::lock_guard lock(body.compiling);
  if (!body.ready.load(std::memory_order_relaxed)) {
    body.code = compile_body(function);
    body.ready.store(true, std::memory_order_release);
  }
  return body.code.get();
}

std::unique_ptr<const FastCode> compile_row_expression(const syntax::Node& node, const Environment& env,
                                                        std::span<const std::string_view> columns) {
  return compile(node, env, {}, columns, true);
}

}  // namespace zelk::eval
