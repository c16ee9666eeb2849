// The column path of row expressions: a check that every node lifts, then
// one pass over the rows per node, each operand a lane (a value per row, or
// one value for every row).
#include "engine/functions/columns/column_expression.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "engine/casts/cast_table.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/operator_cache.h"
#include "engine/runtime/run_budget.h"
#include "engine/functions/columns/column_program.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/limits.h"
#include "engine/values/cell_buffer.h"

namespace zelk::eval {

using syntax::Node;
using syntax::NodeKind;
using values::Value;

namespace {

thread_local bool t_per_row_only = false;

// Thrown to give up the column path; caught in on_column_path.
using GiveUp = GiveUpColumnPath;

// An operand over the rows: borrowed cells (a table column), cells of its
// own (a computed node), or one value for every row (a literal, a
// variable, a node over such values only).
class Lane {
 public:
  static Lane constant(Value value) {
    Lane lane;
    lane.constant_ = std::move(value);
    return lane;
  }
  static Lane borrowed(const std::vector<Value>& cells) {
    Lane lane;
    lane.cells_ = cells.data();
    return lane;
  }
  static Lane owned(std::vector<Value> cells) {
    Lane lane;
    lane.owned_ = std::move(cells);
    lane.cells_ = lane.owned_.data();  // the buffer stays put when the lane moves
    return lane;
  }

  bool per_row() const { return cells_ != nullptr; }
  const Value* cells() const { return cells_; }
  const Value& constant() const { return constant_; }
  const Value& at(size_t row) const { return cells_ ? cells_[row] : constant_; }

  // The lane's own cells for a caller that overwrites cell r only after
  // reading it; the lane reads the same buffer on until it goes.
  std::vector<Value> release() {
    if (!cells_ || cells_ != owned_.data()) return {};
    return std::move(owned_);
  }

  std::vector<Value> take(size_t rows) {
    if (!cells_) return std::vector<Value>(rows, constant_);
    if (cells_ == owned_.data() && owned_.size() == rows) return std::move(owned_);
    return std::vector<Value>(cells_, cells_ + rows);
  }

 private:
  Value constant_;
  std::vector<Value> owned_;
  const Value* cells_ = nullptr;
};

// --- Lifted built-ins --------------------------------------------------------

// The body of a call that runs a built-in's pure body on its evaluated
// arguments, as written: no variable or column of its name can take it
// over, and no argument rewrite applies to it. Null for any other call.
PureFn lifted_body(const syntax::Call& call, const RowCursor& cursor, const Environment& env) {
  if (call.args.empty() || env.variables.contains(call.name) || cursor.column(call.name)) return nullptr;
  const FunctionSpec* entry = env.functions.find(call.name);
  if (!entry || !entry->is_builtin() || !entry->pure_body) return nullptr;
  try {
    if (rewrite_evaluated_call(call, *entry, env)) return nullptr;
  } catch (const ExpressionError&) {
    return nullptr;
  }
  return entry->pure_body;
}

// `target::NAME` read through the cast table, as the evaluator reads it
// when the name has no lower-case letter (so no field is read), names no
// declared enum, and the target names no module or type.
bool lifted_cast(const Node::Member& member, const Environment& env) {
  for (const char c : member.raw_name)
    if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80) return false;
  if (env.functions.find(member.raw_name)) return false;
  if (const auto* name = member.target->get<Node::Name>()) {
    const FunctionSpec* entry = env.functions.find(name->name);
    if (entry && entry->shape) return false;
  }
  return true;
}

// --- The lift check -------------------------------------------------------------

bool lifts(const Node& node, const RowCursor& cursor, const Environment& env, size_t depth) {
  if (depth > kMaxColumnPathDepth) return false;
  switch (node.kind()) {
    case NodeKind::Literal: return true;
    case NodeKind::Name: return env.variables.contains(node.as<Node::Name>().name);
    case NodeKind::Column: return cursor.column(row_key(node.as<Node::Column>().name)) != nullptr;
    case NodeKind::Unary: {
      const auto& unary = node.as<Node::Unary>();
      return unary.op != "try" && lifts(*unary.operand, cursor, env, depth + 1);
    }
    case NodeKind::Binary: {
      const auto& binary = node.as<Node::Binary>();
      return binary.op != "in" && binary.op != "is" && lifts(*binary.left, cursor, env, depth + 1) &&
             lifts(*binary.right, cursor, env, depth + 1);
    }
    case NodeKind::Member: {
      const auto& member = node.as<Node::Member>();
      return lifted_cast(member, env) && lifts(*member.target, cursor, env, depth + 1);
    }
    case NodeKind::Call: {
      const auto& call = node.as<syntax::Call>();
      if (!lifted_body(call, cursor, env)) return false;
      for (const syntax::NodePtr& arg : call.args)
        if (!lifts(*arg, cursor, env, depth + 1)) return false;
      return true;
    }
    default: return false;
  }
}

// --- Kernels over lanes ------------------------------------------------------------

// A key for the kinds whose type the kind alone decides, so a row whose
// operands have the same keys as the previous row's needs no type lookup;
// 0 for the others (quantities, structs, collections, ...).
uint8_t kind_key(const Value& v) {
  switch (v.kind()) {
    case values::Kind::Number: return v.is_int() ? 1 : 2;
    case values::Kind::Bool: return 3;
    case values::Kind::Text: return 4;
    case values::Kind::Date: return 5;
    case values::Kind::DateTime: return 6;
    case values::Kind::Time: return 7;
    case values::Kind::Blank: return 8;
    default: return 0;
  }
}

// The kernel for the operand types of a row, resolved again only when they
// change from the previous row's. Values without a flat type (collections,
// structs) give the column path up.
class BinaryKernels {
 public:
  BinaryKernels(const void* site, std::string_view op) : site_(site), op_(op) {}
  const ops::BinaryKernel& operator()(const Value& a, const Value& b) {
    const uint8_t left_key = kind_key(a);
    const uint8_t right_key = kind_key(b);
    if (left_key != 0 && left_key == left_key_ && right_key != 0 && right_key == right_key_) return kernel_;
    left_key_ = left_key;
    right_key_ = right_key;
    const values::Type* left = values::flat_type_of(a);
    const values::Type* right = values::flat_type_of(b);
    // A value of no flat type (an array, a struct) has no kernel here, also
    // before any kernel was looked up, when both types seen are still null.
    if (!left || !right) throw GiveUp{};
    if (left != left_ || right != right_) {
      kernel_ = cached_binary_kernel(site_, op_, *left, *right);
      if (!kernel_) throw GiveUp{};
      left_ = left;
      right_ = right;
    }
    return kernel_;
  }

 private:
  const void* site_;
  std::string_view op_;
  uint8_t left_key_ = 0;
  uint8_t right_key_ = 0;
  const values::Type* left_ = nullptr;
  const values::Type* right_ = nullptr;
  ops::BinaryKernel kernel_;
};

class UnaryKernels {
 public:
  UnaryKernels(const void* site, std::string_view op) : site_(site), op_(op) {}
  const ops::UnaryKernel& operator()(const Value& v) {
    const values::Type* type = values::flat_type_of(v);
    if (!type) throw GiveUp{};
    if (type != type_) {
      kernel_ = cached_unary_kernel(site_, op_, *type);
      if (!kernel_) throw GiveUp{};
      type_ = type;
    }
    return kernel_;
  }

 private:
  const void* site_;
  std::string_view op_;
  const values::Type* type_ = nullptr;
  ops::UnaryKernel kernel_;
};

// A cast's converter for a cell, the cast table's row looked up again only
// when the cell's type changes. An enum (whose ordinal or name the member
// reads) or a column (read as an array) gives the column path up.
class CastRules {
 public:
  explicit CastRules(std::string_view target) : target_(target) {}
  Value operator()(const Value& v) {
    if (v.is(values::Kind::Enum) || v.is(values::Kind::Column)) throw GiveUp{};
    const values::Type* type = values::flat_type_of(v);
    if (type != type_) {
      if (!type) throw GiveUp{};
      rule_ = ops::find_cast(type->to_string(), target_);
      if (!rule_) throw GiveUp{};
      type_ = type;
    }
    return (*rule_->converter)(v);
  }

 private:
  std::string_view target_;
  const values::Type* type_ = nullptr;
  const ops::CastRule* rule_ = nullptr;
};

struct Context {
  const RowCursor& cursor;
  const Environment& env;
  size_t rows;
};

Lane lane_of(const Node& node, const Context& cx);

// Where a computed node's cells go: into the buffer of an operand that is
// itself computed (nothing reads its cell r after the node's row r), else
// into a fresh list. A filter's sink keeps only the rows.
class Cells {
 public:
  explicit Cells(size_t rows) : rows_(rows) {}
  // A spare buffer, taken when none is held yet.
  void offer(Lane& operand) {
    if (!reused_ && cells_.empty()) {
      cells_ = operand.release();
      reused_ = !cells_.empty();
    }
  }
  void operator()(size_t row, Value&& value) {
    if (reused_) {
      cells_[row] = std::move(value);
      return;
    }
    if (cells_.capacity() == 0) values::reserve_cells(cells_, rows_);
    cells_.push_back(std::move(value));
  }
  std::vector<Value>& cells() { return cells_; }

 private:
  size_t rows_;
  bool reused_ = false;
  std::vector<Value> cells_;
};

template <class Emit>
void offer(Emit& emit, Lane& operand) {
  if constexpr (std::is_same_v<std::remove_cvref_t<Emit>, Cells>) emit.offer(operand);
}

// Hands `emit(row, value)` the value of `one(left, right)` at every row, with
// a loop per shape of the operands so the inner loop reads them directly.
// Over two constants it computes once and emits row 0 only: true then.
template <class One, class Emit>
bool combine(const Lane& left, const Lane& right, size_t rows, One&& one, Emit&& emit) {
  if (!left.per_row() && !right.per_row()) {
    emit(0, one(left.constant(), right.constant()));
    return true;
  }
  if (left.per_row() && right.per_row()) {
    const Value* a = left.cells();
    const Value* b = right.cells();
    for (size_t r = 0; r < rows; ++r) emit(r, one(a[r], b[r]));
  } else if (left.per_row()) {
    const Value* a = left.cells();
    const Value& b = right.constant();
    for (size_t r = 0; r < rows; ++r) emit(r, one(a[r], b));
  } else {
    const Value& a = left.constant();
    const Value* b = right.cells();
    for (size_t r = 0; r < rows; ++r) emit(r, one(a, b[r]));
  }
  return false;
}

// The compact form of a text column the node reads, or null: a node over
// it and constants is worked out once per distinct text its rows hold. A
// column of more texts than rows (the first rows of a longer one) goes
// row by row instead, as the per-row pass would.
const values::TypedCells* coded_texts(const Node& node, const Context& cx) {
  const auto* column = node.get<Node::Column>();
  if (!column) return nullptr;
  const values::ColumnStore* store = cx.cursor.column(row_key(column->name));
  const values::TypedCells* typed = store ? store->typed() : nullptr;
  if (!typed || typed->form() != values::TypedCells::Form::Text || typed->dictionary().size() > cx.rows) return nullptr;
  return typed;
}

// Hands `emit(row, value)` the value of `one(cell)` at every row of a text
// column in compact form, computing `one` once per distinct text the rows
// hold (and once for a blank, when a row is blank), when a row first holds
// it: a text no row holds is never worked out, and a failure gives up the
// column path at the first row that meets it, as the per-row pass would.
template <class One, class Emit>
bool by_code(const values::TypedCells& column, size_t rows, One&& one, Emit&& emit) {
  const std::vector<Value>& texts = column.dictionary();
  std::vector<Value> per_code(texts.size());
  std::vector<uint64_t> worked_out((texts.size() + 63) / 64, 0);
  std::optional<Value> at_blank;
  const uint32_t* codes = column.codes();
  const bool blanks = column.has_blanks();
  for (size_t r = 0; r < rows; ++r) {
    if (blanks && column.is_blank(r)) {
      if (!at_blank) at_blank = one(Value::blank());
      emit(r, Value(*at_blank));
      continue;
    }
    const uint32_t code = codes[r];
    uint64_t& word = worked_out[code >> 6];
    const uint64_t bit = uint64_t{1} << (code & 63);
    if ((word & bit) == 0) {
      per_code[code] = one(texts[code]);
      word |= bit;
    }
    emit(r, Value(per_code[code]));
  }
  return false;
}

template <class Emit>
bool binary_rows(const Node::Binary& binary, const Context& cx, Emit&& emit) {
  BinaryKernels kernels(&binary, binary.op);
  const bool equality = binary.op == "=" || binary.op == "<>";
  const bool negate = binary.op == "<>";
  const auto one = [&](const Value& a, const Value& b) {
    if (equality) {
      if (auto equal = equals(a, b, &binary)) return Value::boolean(*equal != negate);
    }
    return kernels(a, b)(a, b);
  };
  const values::TypedCells* coded_left = coded_texts(*binary.left, cx);
  const values::TypedCells* coded_right = coded_left ? nullptr : coded_texts(*binary.right, cx);
  Lane left = coded_left ? Lane() : lane_of(*binary.left, cx);
  Lane right = coded_right ? Lane() : lane_of(*binary.right, cx);
  if (coded_left && !right.per_row())
    return by_code(*coded_left, cx.rows, [&](const Value& a) { return one(a, right.constant()); }, emit);
  if (coded_right && !left.per_row())
    return by_code(*coded_right, cx.rows, [&](const Value& b) { return one(left.constant(), b); }, emit);
  if (coded_left) left = lane_of(*binary.left, cx);
  if (coded_right) right = lane_of(*binary.right, cx);
  offer(emit, left);
  offer(emit, right);
  return combine(left, right, cx.rows, one, emit);
}

template <class Emit>
bool unary_rows(const Node::Unary& unary, const Context& cx, Emit&& emit) {
  Lane operand = lane_of(*unary.operand, cx);
  offer(emit, operand);
  UnaryKernels kernels(&unary, unary.op);
  if (!operand.per_row()) {
    emit(0, kernels(operand.constant())(operand.constant()));
    return true;
  }
  const Value* cells = operand.cells();
  for (size_t r = 0; r < cx.rows; ++r) emit(r, kernels(cells[r])(cells[r]));
  return false;
}

template <class Emit>
bool member_rows(const Node::Member& member, const Context& cx, Emit&& emit) {
  CastRules cast(member.name);
  const auto one = [&](const Value& v) { return cast(v); };
  if (const values::TypedCells* coded = coded_texts(*member.target, cx)) return by_code(*coded, cx.rows, one, emit);
  Lane operand = lane_of(*member.target, cx);
  offer(emit, operand);
  if (!operand.per_row()) {
    emit(0, one(operand.constant()));
    return true;
  }
  const Value* cells = operand.cells();
  for (size_t r = 0; r < cx.rows; ++r) emit(r, one(cells[r]));
  return false;
}

// The body runs on one row's arguments at a time, in a list it may change:
// each row's arguments are copied in afresh.
template <class Emit>
bool call_rows(const syntax::Call& call, const Context& cx, Emit&& emit) {
  const PureFn body = lifted_body(call, cx.cursor, cx.env);
  const size_t count = call.args.size();
  std::vector<Lane> args;
  args.reserve(count);
  bool per_row = false;
  const values::TypedCells* coded = nullptr;
  size_t coded_at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!coded && (coded = coded_texts(*call.args[i], cx))) {
      coded_at = i;
      args.push_back(Lane::constant(Value::blank()));
      continue;
    }
    args.push_back(lane_of(*call.args[i], cx));
    per_row = per_row || args.back().per_row();
  }
  std::vector<Value> values(count);
  const auto at_row = [&](size_t row) {
    for (size_t i = 0; i < count; ++i) values[i] = args[i].at(row);
    return body(values);
  };
  if (coded && !per_row) {
    return by_code(*coded, cx.rows, [&](const Value& text) {
      args[coded_at] = Lane::constant(text);
      return at_row(0);
    }, emit);
  }
  if (coded) args[coded_at] = lane_of(*call.args[coded_at], cx);
  for (Lane& arg : args) offer(emit, arg);
  if (!per_row && !coded) {
    emit(0, at_row(0));
    return true;
  }
  for (size_t r = 0; r < cx.rows; ++r) emit(r, at_row(r));
  return false;
}

// Hands `emit(row, value)` the node's value at every row, in row order; for
// a node over constants only, its one value as row 0, and gives true. Only
// for a node that lifts (checked first, so the recursion is bounded).
template <class Emit>
bool each_row(const Node& node, const Context& cx, Emit&& emit) {
  switch (node.kind()) {
    case NodeKind::Unary: return unary_rows(node.as<Node::Unary>(), cx, emit);
    case NodeKind::Binary: return binary_rows(node.as<Node::Binary>(), cx, emit);
    case NodeKind::Call: return call_rows(node.as<syntax::Call>(), cx, emit);
    case NodeKind::Member: return member_rows(node.as<Node::Member>(), cx, emit);
    default: {
      const Lane lane = lane_of(node, cx);
      if (!lane.per_row()) {
        emit(0, Value(lane.constant()));
        return true;
      }
      for (size_t r = 0; r < cx.rows; ++r) emit(r, Value(lane.at(r)));
      return false;
    }
  }
}

Lane lane_of(const Node& node, const Context& cx) {
  switch (node.kind()) {
    case NodeKind::Literal: return Lane::constant(node.as<Node::Literal>().value);
    case NodeKind::Name: return Lane::constant(cx.env.variables.find(node.as<Node::Name>().name)->second);
    case NodeKind::Column: return Lane::borrowed(*cx.cursor.column(row_key(node.as<Node::Column>().name)));
    case NodeKind::Unary:
    case NodeKind::Binary:
    case NodeKind::Call:
    case NodeKind::Member: {
      Cells cells(cx.rows);
      if (each_row(node, cx, cells)) return Lane::constant(std::move(cells.cells().front()));
      return Lane::owned(std::move(cells.cells()));
    }
    default: throw GiveUp{};
  }
}

bool is_true(const Value& v) { return v.is(values::Kind::Bool) && v.as_bool(); }

// Runs `body` on the column path: none when the expression does not lift
// or any row fails.
template <class Body>
auto on_column_path(const Node& expression, const RowCursor& cursor, size_t rows, const Environment& env,
                    Body&& body) -> std::optional<decltype(body(std::declval<const Context&>()))> {
  if (!column_path_enabled() || rows == 0 || !lifts(expression, cursor, env, 0)) return std::nullopt;
  try {
    return body(Context{cursor, env, rows});
  } catch (const GiveUp&) {
    return std::nullopt;
  } catch (const ExpressionError&) {
    // The per-row pass meets the same failure, at its first row.
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<values::ColumnStore> evaluate_by_column(const Node& expression, const RowCursor& cursor, size_t rows,
                                                      const Environment& env, std::optional<values::Type>* element_type) {
  return on_column_path(expression, cursor, rows, env, [&](const Context& cx) {
    if (const auto program = ColumnProgram::compile(expression, cursor, env))
      if (auto cells = program->compute(rows, element_type)) return std::move(*cells);
    return values::ColumnStore(lane_of(expression, cx).take(rows));
  });
}

std::optional<std::vector<size_t>> rows_where_by_column(const Node& predicate, const RowCursor& cursor, size_t rows,
                                                        const Environment& env) {
  return on_column_path(predicate, cursor, rows, env, [&](const Context& cx) {
    if (const auto program = ColumnProgram::compile(predicate, cursor, env))
      if (auto kept = program->rows_where(rows)) return std::move(*kept);
    std::vector<size_t> kept;
    kept.reserve(rows);  // untouched room costs no page
    const bool constant = each_row(predicate, cx, [&](size_t r, Value&& v) {
      if (is_true(v)) kept.push_back(r);
    });
    if (constant && !kept.empty()) {
      kept.resize(rows);
      for (size_t r = 0; r < rows; ++r) kept[r] = r;
    }
    return kept;
  });
}

// A run under a budget goes row by row, so that its every node is spent.
bool column_path_enabled() { return !t_per_row_only && !RunBudget::current(); }

PerRowOnly::PerRowOnly() : saved_(t_per_row_only) { t_per_row_only = true; }
PerRowOnly::~PerRowOnly() { t_per_row_only = saved_; }

}  // namespace zelk::eval
