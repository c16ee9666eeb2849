// The steps of a number row expression, their typed kernels over a block
// of rows, and the boxed evaluation of the rows those kernels do not take.
#include "engine/functions/columns/column_program.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "engine/runtime/operator_cache.h"
#include "engine/runtime/evaluation.h"
#include "engine/functions/collections/collection.h"
#include "engine/values/cells_builder.h"
#include "engine/values/powers_of_ten.h"

namespace zelk::eval {

using syntax::Node;
using syntax::NodeKind;
using values::Value;
using Num = ColumnProgram::Num;
using Tag = ColumnProgram::Tag;
using Comparison = ColumnProgram::Comparison;

namespace {

// Rows per block: every step's typed cells for a block stay in the
// first-level cache while the next step reads them.
constexpr size_t kBlockRows = 256;

// How far ahead of the cell it reads a column step asks for the next
// ones: the cells stream in faster than the hardware alone fetches them.
constexpr size_t kPrefetchCells = 64;

// Scales further apart than this are not brought together on 64 bits.
constexpr int kMaxAlign = values::kMaxInt64Pow10;
constexpr const auto& kPow10 = values::kInt64Pow10;

using i128 = __int128;

Num typed(const Value& v) {
  if (v.is_int()) return Num{v.as_int(), Tag::Int, 0};
  if (v.is_decimal()) {
    const values::Decimal& d = v.as_decimal();
    const values::u128 m = d.mantissa();
    if (m > values::u128(INT64_MAX)) return Num{};
    const auto magnitude = static_cast<int64_t>(m);
    return Num{d.is_negative() ? -magnitude : magnitude, Tag::Dec, static_cast<uint8_t>(d.scale())};
  }
  if (v.is_blank()) return Num{0, Tag::Blank, 0};
  if (v.is(values::Kind::Bool)) return Num{v.as_bool() ? 1 : 0, Tag::Bool, 0};
  return Num{};
}

Value boxed_value(const Num& n) {
  switch (n.tag) {
    case Tag::Int: return Value::integer(n.m);
    case Tag::Dec: return Value::decimal(*values::Decimal::from_mantissa_scale(n.m, n.scale));
    case Tag::Bool: return Value::boolean(n.m != 0);
    case Tag::Blank: return Value::blank();
    case Tag::Other: break;
  }
  throw GiveUpColumnPath{};
}

// The distinct flat types of a column's values in first-seen order, one
// value of each: all runtime_element_type reads of a column whose values
// all have one.
class FlatTypes {
 public:
  void note(const Value& v) {
    const values::Type* type = values::flat_type_of(v);
    if (!type) {
      flat_ = false;
      return;
    }
    if (type == last_) return;
    last_ = type;
    for (const Value& sample : samples_)
      if (values::flat_type_of(sample) == type) return;
    samples_.push_back(v);
  }
  std::optional<values::Type> element_type() const {
    if (!flat_ || samples_.empty()) return std::nullopt;
    return runtime_element_type(samples_);
  }

 private:
  std::vector<Value> samples_;
  const values::Type* last_ = nullptr;
  bool flat_ = true;
};

bool is_number(Tag t) { return t == Tag::Int || t == Tag::Dec; }

// A block of an int or decimal column's compact form as typed cells: the
// words are the ints or the signed mantissas themselves.
void read_compact(const values::TypedCells& column, size_t first, size_t count, Num* out) {
  const int64_t* words = column.words() + first;
  if (column.form() == values::TypedCells::Form::Int) {
    for (size_t i = 0; i < count; ++i) out[i] = Num{words[i], Tag::Int, 0};
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = Num{words[i], Tag::Dec, column.scale_at(first + i)};
  }
  if (column.has_blanks())
    for (size_t i = 0; i < count; ++i)
      if (column.is_blank(first + i)) out[i] = Num{0, Tag::Blank, 0};
}

// A decimal result, when its mantissa keeps within 63 bits (so that its
// negation does too).
[[gnu::always_inline]] inline Num decimal(i128 m, int scale) {
  if (m > INT64_MAX || m < -INT64_MAX) return Num{};
  return Num{static_cast<int64_t>(m), Tag::Dec, static_cast<uint8_t>(scale)};
}

// Both numbers at the larger of their scales, as the decimal sum and the
// comparison bring them; false when that needs a power of ten beyond 64 bits.
[[gnu::always_inline]] inline bool aligned(const Num& a, const Num& b, i128& x, i128& y, int& scale) {
  const int d = int(a.scale) - int(b.scale);
  if (d > kMaxAlign || -d > kMaxAlign) return false;
  x = a.m;
  y = b.m;
  if (d > 0) y *= kPow10[d];
  if (d < 0) x *= kPow10[-d];
  scale = std::max(a.scale, b.scale);
  return true;
}

// Two ints give an int, overflow and all, as the int kernels do; an int
// with a decimal is the decimal of the int at scale 0.
[[gnu::always_inline]] inline Num add(const Num& a, const Num& b) {
  if (a.tag == Tag::Int && b.tag == Tag::Int) {
    int64_t r;
    return __builtin_add_overflow(a.m, b.m, &r) ? Num{} : Num{r, Tag::Int, 0};
  }
  i128 x, y;
  int scale;
  if (!is_number(a.tag) || !is_number(b.tag) || !aligned(a, b, x, y, scale)) return Num{};
  return decimal(x + y, scale);
}

[[gnu::always_inline]] inline Num subtract(const Num& a, const Num& b) {
  if (a.tag == Tag::Int && b.tag == Tag::Int) {
    int64_t r;
    return __builtin_sub_overflow(a.m, b.m, &r) ? Num{} : Num{r, Tag::Int, 0};
  }
  i128 x, y;
  int scale;
  if (!is_number(a.tag) || !is_number(b.tag) || !aligned(a, b, x, y, scale)) return Num{};
  return decimal(x - y, scale);
}

// A product's natural scale is the sum of the operands'; beyond the largest
// scale the decimal kernel rounds, which is left to it.
[[gnu::always_inline]] inline Num multiply(const Num& a, const Num& b) {
  if (a.tag == Tag::Int && b.tag == Tag::Int) {
    int64_t r;
    return __builtin_mul_overflow(a.m, b.m, &r) ? Num{} : Num{r, Tag::Int, 0};
  }
  if (!is_number(a.tag) || !is_number(b.tag)) return Num{};
  const int scale = a.scale + b.scale;
  if (scale > int(values::Decimal::kMaxScale)) return Num{};
  return decimal(i128(a.m) * b.m, scale);
}

bool decide(Comparison c, int order) {
  switch (c) {
    case Comparison::Equal: return order == 0;
    case Comparison::NotEqual: return order != 0;
    case Comparison::Less: return order < 0;
    case Comparison::LessEqual: return order <= 0;
    case Comparison::Greater: return order > 0;
    case Comparison::GreaterEqual: return order >= 0;
  }
  return false;
}

// Numbers compare by value, whatever their kinds and scales.
Num compare(Comparison c, const Num& a, const Num& b) {
  if (a.tag == Tag::Int && b.tag == Tag::Int) return Num{decide(c, (a.m > b.m) - (a.m < b.m)), Tag::Bool, 0};
  i128 x, y;
  int scale;
  if (!is_number(a.tag) || !is_number(b.tag) || !aligned(a, b, x, y, scale)) return Num{};
  return Num{decide(c, (x > y) - (x < y)), Tag::Bool, 0};
}

// A block of comparisons, the comparison fixed: two ints (the common case,
// a column against a constant) compare inline, anything else as above.
template <Comparison C>
void compare_block(const Num* a, const Num* b, size_t count, Num* out) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i].tag == Tag::Int && b[i].tag == Tag::Int) [[likely]] {
      const int64_t x = a[i].m, y = b[i].m;
      bool r;
      if constexpr (C == Comparison::Equal) r = x == y;
      else if constexpr (C == Comparison::NotEqual) r = x != y;
      else if constexpr (C == Comparison::Less) r = x < y;
      else if constexpr (C == Comparison::LessEqual) r = x <= y;
      else if constexpr (C == Comparison::Greater) r = x > y;
      else r = x >= y;
      out[i] = Num{r, Tag::Bool, 0};
    } else {
      out[i] = compare(C, a[i], b[i]);
    }
  }
}

Num negate(const Num& a) {
  if (a.tag == Tag::Int) return a.m == INT64_MIN ? Num{} : Num{-a.m, Tag::Int, 0};
  if (a.tag == Tag::Dec) return Num{-a.m, Tag::Dec, a.scale};
  return Num{};
}

std::optional<Comparison> comparison_of(std::string_view op) {
  if (op == "=") return Comparison::Equal;
  if (op == "<>") return Comparison::NotEqual;
  if (op == "<") return Comparison::Less;
  if (op == "<=") return Comparison::LessEqual;
  if (op == ">") return Comparison::Greater;
  if (op == ">=") return Comparison::GreaterEqual;
  return std::nullopt;
}

// Flattens `node` into `steps`, operands first; its index, or none when a
// node has no typed step.
std::optional<uint32_t> flatten(const Node& node, const RowCursor& cursor, const Environment& env,
                                std::vector<ColumnProgram::Step>& steps, bool& reads_column) {
  using Kind = ColumnProgram::Kind;
  ColumnProgram::Step step;
  const auto operand = [&](const Node& child) -> bool {
    const auto index = flatten(child, cursor, env, steps, reads_column);
    if (index) step.operands.push_back(*index);
    return index.has_value();
  };
  switch (node.kind()) {
    case NodeKind::Literal:
    case NodeKind::Name: {
      step.kind = Kind::Constant;
      step.constant = node.kind() == NodeKind::Literal ? node.as<Node::Literal>().value
                                                       : env.variables.find(node.as<Node::Name>().name)->second;
      step.typed = typed(step.constant);
      break;
    }
    case NodeKind::Column: {
      step.kind = Kind::Column;
      const values::ColumnStore& store = *cursor.column(row_key(node.as<Node::Column>().name));
      const values::TypedCells* compact = store.typed();
      if (compact && (compact->form() == values::TypedCells::Form::Int ||
                      compact->form() == values::TypedCells::Form::Decimal))
        step.typed_cells = compact;
      else
        step.cells = store.cells().data();
      reads_column = true;
      break;
    }
    case NodeKind::Unary: {
      const auto& unary = node.as<Node::Unary>();
      if (unary.op != "-" || !operand(*unary.operand)) return std::nullopt;
      step.kind = Kind::Negate;
      step.site = &unary;
      step.op = unary.op;
      break;
    }
    case NodeKind::Binary: {
      const auto& binary = node.as<Node::Binary>();
      const std::string_view op = binary.op;
      if (const auto c = comparison_of(op)) {
        step.kind = Kind::Compare;
        step.comparison = *c;
      } else if (op == "+" || op == "-" || op == "*") {
        step.kind = op == "+" ? Kind::Add : op == "-" ? Kind::Subtract : Kind::Multiply;
      } else {
        return std::nullopt;
      }
      if (!operand(*binary.left) || !operand(*binary.right)) return std::nullopt;
      step.site = &binary;
      step.op = op;
      break;
    }
    case NodeKind::Call: {
      // The caller's lift check let only the built-in coalesce through.
      const auto& call = node.as<syntax::Call>();
      if (call.name != "coalesce") return std::nullopt;
      for (const syntax::NodePtr& arg : call.args)
        if (!operand(*arg)) return std::nullopt;
      step.kind = Kind::Coalesce;
      break;
    }
    default: return std::nullopt;
  }
  steps.push_back(std::move(step));
  return static_cast<uint32_t>(steps.size() - 1);
}

}  // namespace

std::optional<ColumnProgram> ColumnProgram::compile(const Node& expression, const RowCursor& cursor,
                                                    const Environment& env) {
  if (expression.kind() != NodeKind::Unary && expression.kind() != NodeKind::Binary &&
      expression.kind() != NodeKind::Call)
    return std::nullopt;
  ColumnProgram program;
  bool reads_column = false;
  if (!flatten(expression, cursor, env, program.steps_, reads_column) || !reads_column) return std::nullopt;
  return program;
}

void ColumnProgram::run_step(const Step& step, size_t first, size_t count, Num* out, const Num* slots) const {
  const auto in = [&](size_t k) { return slots + size_t(step.operands[k]) * kBlockRows; };
  switch (step.kind) {
    case Kind::Constant: return;  // filled once
    case Kind::Column: {
      if (step.typed_cells) return read_compact(*step.typed_cells, first, count, out);
      const Value* cells = step.cells + first;
      for (size_t i = 0; i < count; ++i) {
        __builtin_prefetch(cells + i + kPrefetchCells);
        out[i] = typed(cells[i]);
      }
      return;
    }
    case Kind::Negate: {
      const Num* a = in(0);
      for (size_t i = 0; i < count; ++i) out[i] = negate(a[i]);
      return;
    }
    case Kind::Add: {
      const Num *a = in(0), *b = in(1);
      for (size_t i = 0; i < count; ++i) out[i] = add(a[i], b[i]);
      return;
    }
    case Kind::Subtract: {
      const Num *a = in(0), *b = in(1);
      for (size_t i = 0; i < count; ++i) out[i] = subtract(a[i], b[i]);
      return;
    }
    case Kind::Multiply: {
      const Num *a = in(0), *b = in(1);
      for (size_t i = 0; i < count; ++i) out[i] = multiply(a[i], b[i]);
      return;
    }
    case Kind::Compare: {
      const Num *a = in(0), *b = in(1);
      switch (step.comparison) {
        case Comparison::Equal: return compare_block<Comparison::Equal>(a, b, count, out);
        case Comparison::NotEqual: return compare_block<Comparison::NotEqual>(a, b, count, out);
        case Comparison::Less: return compare_block<Comparison::Less>(a, b, count, out);
        case Comparison::LessEqual: return compare_block<Comparison::LessEqual>(a, b, count, out);
        case Comparison::Greater: return compare_block<Comparison::Greater>(a, b, count, out);
        case Comparison::GreaterEqual: return compare_block<Comparison::GreaterEqual>(a, b, count, out);
      }
      return;
    }
    case Kind::Coalesce: {
      // The first operand that is not blank; the last when all are.
      const size_t last = step.operands.size() - 1;
      for (size_t i = 0; i < count; ++i) {
        size_t k = 0;
        while (k < last && in(k)[i].tag == Tag::Blank) ++k;
        out[i] = in(k)[i];
      }
      return;
    }
  }
}

// One row as the node-at-a-time path computes it: each operator through
// the kernel its operand types resolve, "=" and "<>" through equality first.
Value ColumnProgram::boxed(uint32_t index, size_t row) const {
  const Step& step = steps_[index];
  switch (step.kind) {
    case Kind::Column: return step.typed_cells ? step.typed_cells->at(row) : step.cells[row];
    case Kind::Constant: return step.constant;
    case Kind::Coalesce: {
      // Every argument runs, as the eager built-in's do.
      Value found;
      bool seen = false;
      for (size_t k = 0; k < step.operands.size(); ++k) {
        Value v = boxed(step.operands[k], row);
        if (!seen && (!v.is_blank() || k + 1 == step.operands.size())) {
          found = std::move(v);
          seen = true;
        }
      }
      return found;
    }
    case Kind::Negate: {
      const Value v = boxed(step.operands[0], row);
      const values::Type* type = values::flat_type_of(v);
      if (!type) throw GiveUpColumnPath{};
      const ops::UnaryKernel kernel = cached_unary_kernel(step.site, step.op, *type);
      if (!kernel) throw GiveUpColumnPath{};
      return kernel(v);
    }
    default: break;
  }
  const Value a = boxed(step.operands[0], row);
  const Value b = boxed(step.operands[1], row);
  if (step.kind == Kind::Compare &&
      (step.comparison == Comparison::Equal || step.comparison == Comparison::NotEqual)) {
    if (const auto equal = equals(a, b, step.site))
      return Value::boolean(*equal != (step.comparison == Comparison::NotEqual));
  }
  const values::Type* left = values::flat_type_of(a);
  const values::Type* right = values::flat_type_of(b);
  if (!left || !right) throw GiveUpColumnPath{};
  const ops::BinaryKernel kernel = cached_binary_kernel(step.site, step.op, *left, *right);
  if (!kernel) throw GiveUpColumnPath{};
  return kernel(a, b);
}

template <class Emit>
bool ColumnProgram::run(size_t rows, Emit&& emit) const {
  std::vector<Num> slots(steps_.size() * kBlockRows);
  for (size_t s = 0; s < steps_.size(); ++s)
    if (steps_[s].kind == Kind::Constant)
      std::fill_n(slots.begin() + std::ptrdiff_t(s * kBlockRows), kBlockRows, steps_[s].typed);
  const Num* root = slots.data() + (steps_.size() - 1) * kBlockRows;
  for (size_t first = 0; first < rows; first += kBlockRows) {
    const size_t count = std::min(kBlockRows, rows - first);
    for (size_t s = 0; s < steps_.size(); ++s)
      run_step(steps_[s], first, count, slots.data() + s * kBlockRows, slots.data());
    if (first == 0) {
      const size_t others = size_t(std::count_if(root, root + count, [](const Num& n) { return n.tag == Tag::Other; }));
      if (others * 2 > count) return false;
    }
    for (size_t i = 0; i < count; ++i) emit(first + i, root[i]);
  }
  return true;
}

std::optional<values::ColumnStore> ColumnProgram::compute(size_t rows, std::optional<values::Type>* element_type) const {
  // Ints and decimals go into the builder as plain numbers, so a column of
  // them is kept compact without a value being made per row.
  values::CellsBuilder out(rows);
  FlatTypes types;
  Tag noted = Tag::Other;  // the tag of the last typed cell noted; Other after a boxed one
  const uint32_t root = static_cast<uint32_t>(steps_.size() - 1);
  const bool done = run(rows, [&](size_t row, const Num& n) {
    if (n.tag == Tag::Other) {
      Value v = boxed(root, row);
      types.note(v);
      out.push(std::move(v));
    } else {
      if (n.tag != noted) types.note(boxed_value(n));
      if (n.tag == Tag::Int)
        out.push_int(n.m);
      else if (n.tag == Tag::Dec)
        out.push_decimal(n.m, n.scale);
      else
        out.push(boxed_value(n));
    }
    noted = n.tag;
  });
  if (!done) return std::nullopt;
  if (element_type) *element_type = types.element_type();
  return out.finish();
}

std::optional<std::vector<size_t>> ColumnProgram::rows_where(size_t rows) const {
  std::vector<size_t> kept;
  kept.reserve(rows);  // untouched room costs no page
  const uint32_t root = static_cast<uint32_t>(steps_.size() - 1);
  // Kept rows are written without a branch on the outcome (which a
  // predicate like "qty > 50" makes a coin toss): each row is written to
  // the next free place of a small buffer, which counts it only when kept.
  constexpr size_t kBuffered = 512;
  size_t buffer[kBuffered];
  size_t buffered = 0;
  const bool done = run(rows, [&](size_t row, const Num& n) {
    bool keep;
    if (n.tag == Tag::Bool) [[likely]] {
      keep = n.m != 0;
    } else if (n.tag == Tag::Other) {
      const Value v = boxed(root, row);
      keep = v.is(values::Kind::Bool) && v.as_bool();
    } else {
      keep = false;
    }
    buffer[buffered] = row;
    buffered += keep;
    if (buffered == kBuffered) {
      kept.insert(kept.end(), buffer, buffer + buffered);
      buffered = 0;
    }
  });
  if (!done) return std::nullopt;
  kept.insert(kept.end(), buffer, buffer + buffered);
  return kept;
}

}  // namespace zelk::eval
