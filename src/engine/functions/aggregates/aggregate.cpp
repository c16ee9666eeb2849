// sum, count and avg. sum and avg take their values the way min and max do
// (one array or column argument is spread into its elements, one level),
// pass over blank values, and choose their arithmetic by the kind of the
// first value: numbers, durations, quantities or complex numbers. count
// counts non-blank values, or, given a predicate that reads [_], the
// elements for which it is true.
#include "engine/functions/aggregates/aggregate.h"

#include <fmt/format.h>

#include "engine/functions/aggregates/aggregate_values.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/operators/quantity_kernels.h"
#include "engine/parser/tree_walks.h"
#include "engine/values/checked.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

using syntax::Call;
using values::Decimal;
using values::i128;
using values::Kind;

namespace {

// Each function here comes in two parts: a result-type rule, which accepts or refuses the argument
// types by how they display, and a body that computes the value. The bodies of sum and avg spread
// their arguments and hand the list to sum_values or avg_values, which look at the first non-blank
// value to pick a path. count is registered as lazy and evaluates its own argument nodes, because
// a predicate has to run once per element. Its type rule and its body both ask reads_element
// whether the second argument is a predicate, so the two must keep the same test.
bool displays(const Type& t, std::string_view text) { return t.to_string() == text; }

bool displays_any(const Type& t, std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts)
    if (displays(t, text)) return true;
  return false;
}

// The element type of a single array or column argument, if that is the call.
const Type* single_collection_element(const std::vector<Type>& args) {
  if (args.size() != 1 || (args[0].name() != "array" && args[0].name() != "column")) return nullptr;
  // A collection type without fields also gives null, so the caller goes on to judge it as an
  // ordinary argument.
  const auto& fields = args[0].fields();
  return fields && !fields->empty() ? &fields->front().type : nullptr;
}

// int when every argument is int, decimal when every one is int or decimal
// and one is decimal, otherwise none.
std::optional<Type> number_result(const std::vector<Type>& args, bool always_decimal) {
  // Starts true and is cleared by the first decimal, so (int, decimal) gives decimal and (int,
  // int) gives int. always_decimal turns the second case into decimal too, which avg needs because
  // the mean of 1 and 2 is 1.5.
  bool all_int = true;
  for (const Type& t : args) {
    if (displays(t, "decimal")) {
      all_int = false;
    } else if (!displays(t, "int")) {
      return std::nullopt;
    }
  }
  return Type::flat(all_int && !always_decimal ? "int" : "decimal");
}

// The first argument's type when it is one of `kinds` and every argument
// displays the same.
std::optional<Type> same_kind_result(const std::vector<Type>& args, std::initializer_list<std::string_view> kinds) {
  // Reads args[0] unchecked, which relies on sum and avg being registered with a minimum of one
  // argument.
  if (!displays_any(args[0], kinds)) return std::nullopt;
  for (const Type& t : args)
    if (t.to_string() != args[0].to_string()) return std::nullopt;
  return args[0];
}

// --- sum -----------------------------------------------------------------------

Type sum_result(const std::vector<Type>& args, const Call& call) {
  // A lone collection is judged by its element type alone; the rules for several arguments below
  // do not apply to it.
  if (const Type* element = single_collection_element(args)) {
    if (displays(*element, "int") || displays(*element, "decimal")) return Type::flat(element->to_string());
    if (displays_any(*element, {"tonnage", "percent", "complex", "currency", "duration"})) return *element;
    throw fail(call, "sum() over a column requires a numeric, quantity, duration, or complex column.");
  }
  // Numbers are tried first because int and decimal may be mixed, while the other kinds must all
  // display the same type.
  if (auto numbers = number_result(args, false)) return *numbers;
  if (auto same = same_kind_result(args, {"tonnage", "percent", "complex", "currency", "duration"})) return *same;
  throw fail(call, "sum() arguments must all be numbers, or all the same quantity, duration, or complex type.");
}

// Null means the list is empty or holds nothing but blanks. Otherwise the pointer leads into
// `values`, so it lasts no longer than the list.
const Value* first_non_blank(std::span<const Value> values) {
  for (const Value& v : values)
    if (!v.is_blank()) return &v;
  return nullptr;
}

bool any_decimal(std::span<const Value> values) {
  for (const Value& v : values)
    if (v.is_decimal()) return true;
  return false;
}

// Anything that is not an int is read as a decimal, so callers test is_number() first.
Decimal as_decimal(const Value& number) {
  return number.is_int() ? Decimal::from_i64(number.as_int()) : number.as_decimal();
}

Value sum_numbers(std::span<const Value> values) {
  // A single decimal anywhere moves the whole sum to decimals; otherwise it stays in 64-bit ints.
  if (!any_decimal(values)) {
    int64_t total = 0;
    // The running total is checked at each step, so INT64_MAX, 1, -1 fails at the second value
    // although the full sum would fit.
    for (const Value& v : values)
      if (v.is_int() && __builtin_add_overflow(total, v.as_int(), &total)) throw ExpressionError::overflow();
    return Value::integer(total);
  }
  Decimal total;
  for (size_t i = 0; i < values.size(); ++i) {
    values::poll_element(i);
    if (values[i].is_number()) total = values::checked::add(total, as_decimal(values[i]));
  }
  return Value::decimal(total);
}

// Months and nanoseconds are totalled separately, since a month has no fixed length to convert by.
// `unit` is that of the first non-blank value.
Value sum_durations(std::span<const Value> values, std::optional<values::DurationUnit> unit) {
  values::Duration total;
  bool same_unit = true;
  for (const Value& v : values) {
    if (!v.is(Kind::Duration)) continue;
    const values::Duration d = v.as_duration();
    if (__builtin_add_overflow(total.months, d.months, &total.months) ||
        __builtin_add_overflow(total.nanos, d.nanos, &total.nanos))
      throw ExpressionError::overflow();
    same_unit = same_unit && d.unit == unit;
  }
  // The total takes the unit only if every duration had it; with mixed units it keeps the one a
  // default Duration starts with.
  if (same_unit) total.unit = unit;
  return Value::duration(total);
}

// Every quantity's unit against the first value's, before any amount is
// added, so a mismatch is reported whatever the amounts.
void require_one_unit(std::span<const Value> values, const values::Unit& unit) {
  for (const Value& v : values) {
    if (!v.is(Kind::Quantity)) continue;
    if (auto mismatch = ops::mismatched_units("add", unit, v.as_quantity().unit)) throw std::move(*mismatch);
  }
}

// Gives the bare amount without its unit, so that avg_values can divide it before the caller puts
// the unit back.
Decimal quantity_total(std::span<const Value> values, const values::Unit& unit) {
  require_one_unit(values, unit);
  Decimal total;
  for (size_t i = 0; i < values.size(); ++i) {
    values::poll_element(i);
    if (values[i].is(Kind::Quantity)) total = values::checked::add(total, values[i].as_quantity().value);
  }
  return total;
}

values::Complex complex_total(std::span<const Value> values) {
  values::Complex total;
  // All real parts are added before any imaginary part: 1+2i and 3+4i give real 4, then imag 6.
  for (const Value& v : values)
    if (v.is(Kind::Complex)) total.real = values::checked::add(total.real, v.as_complex().real);
  for (const Value& v : values)
    if (v.is(Kind::Complex)) total.imag = values::checked::add(total.imag, v.as_complex().imag);
  return total;
}

// --- avg -----------------------------------------------------------------------

Type avg_result(const std::vector<Type>& args, const Call& call) {
  if (const Type* element = single_collection_element(args)) {
    if (displays(*element, "int") || displays(*element, "decimal")) return Type::flat("decimal");
    // Durations are missing from this list and the one below, so avg refuses what sum accepts.
    // avg_values refuses them as well, in its numeric check.
    if (displays_any(*element, {"tonnage", "percent", "complex", "currency"})) return Type::flat(element->to_string());
    throw fail(call, "avg() over a column requires a numeric, quantity, or complex column.");
  }
  if (auto numbers = number_result(args, true)) return *numbers;
  if (auto same = same_kind_result(args, {"tonnage", "percent", "complex", "currency"})) return *same;
  throw fail(call, "avg() arguments must all be numbers, or all the same quantity type.");
}

// --- count ---------------------------------------------------------------------

Type count_result(const std::vector<Type>& args, const Call& call) {
  // count is registered with a minimum of zero arguments so that an empty call arrives here and
  // gets this more helpful message.
  if (args.empty()) {
    throw fail(call,
               "count() needs something to count, such as a column or array; count a table's rows with rowcount(t), "
               "or a group's with count() inside summarize().");
  }
  // The syntax of the second argument decides, not its type: if it reads [_] it is a predicate,
  // otherwise both arguments are values to count.
  if (call.args.size() == 2 && reads_element(*call.args[1])) {
    if (args[0].name() != "array" && args[0].name() != "column")
      throw fail(call, "count()'s first argument must be an array or column when it takes a predicate.");
    if (!displays(args[1], "boolean")) throw fail(call, "count()'s predicate must be a boolean.");
    return Type::flat("int");
  }
  for (const Type& t : args)
    if (t.is_table()) throw fail(call, "count() counts values; count a table's rows with rowcount(t).");
  return Type::flat("int");
}

int64_t count_matching(const Value& collection, const syntax::Node& predicate, const Environment& env,
                       EvaluateCallback evaluate) {
  // Points into `collection`, which the caller has to keep alive until the loop is done.
  const std::vector<Value>* elements = nullptr;
  if (collection.is(Kind::Array)) elements = &collection.as_array().values;
  if (collection.is(Kind::Column)) elements = &collection.as_column().values;
  if (!elements) throw ExpressionError("count() requires an array or column.");
  // One row map for every element; only [_] is visible in it.
  RowMap row = RowMap::element(Value());
  int64_t matches = 0;
  for (const Value& element : *elements) {
    // Blanks are skipped before the predicate runs, so one that would be true for a blank still
    // does not count it.
    if (element.is_blank()) continue;
    row.set("_", element);
    const Value verdict = evaluate(predicate, env, &row);
    // A verdict that is not a boolean, a blank for instance, counts as no match and does not fail.
    if (verdict.is(Kind::Bool) && verdict.as_bool()) ++matches;
  }
  return matches;
}

Value count_impl(std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                 const RowMap* row) {
  // The collection is evaluated once, in the caller's row. The predicate is passed on as a node,
  // to be evaluated against each element.
  if (args.size() == 2 && reads_element(*args[1]))
    return Value::integer(count_matching(evaluate(*args[0], env, row), *args[1], env, evaluate));
  // Several arguments add up: an array of 1, blank and 3 together with a plain 5 gives 2 + 1 = 3.
  uint64_t total = 0;
  for (const auto& arg : args) total += non_blank_count(evaluate(*arg, env, row));
  return Value::integer(static_cast<int64_t>(total));
}

}  // namespace

// The spread list is a view into `args`, so the elements are summed in place.
Value sum_impl(std::vector<Value>& args) { return sum_values(spread_values(args)); }

Value avg_impl(std::vector<Value>& args) { return avg_values(spread_values(args)); }

Value sum_values(std::span<const Value> list) {
  // Every path adds only values of its own kind, so blanks are passed over
  // without a copy of the list.
  const Value* first = first_non_blank(list);
  // Reached for an empty list and for one of blanks only; there is no zero to fall back on, as the
  // kind of the result would be unknown.
  if (!first) throw ExpressionError("sum() requires at least one value.");
  switch (first->kind()) {
    case Kind::Number: return sum_numbers(list);
    case Kind::Duration: return sum_durations(list, first->as_duration().unit);
    case Kind::Quantity: {
      // The first quantity's unit becomes the unit of the result; quantity_total fails if a later
      // one does not match it.
      const values::Unit unit = first->as_quantity().unit;
      return Value::quantity(values::Quantity::make(quantity_total(list, unit), unit));
    }
    case Kind::Complex: return Value::complex(complex_total(list));
    default: throw ExpressionError("sum() requires numeric or summable values.");
  }
}

Value avg_values(std::span<const Value> list) {
  const Value* first = first_non_blank(list);
  if (!first) throw ExpressionError("avg() requires at least one value.");
  // Blanks stay out of the divisor: 2, blank, 4 gives 6 / 2 = 3. Since `first` was found, the
  // count is at least 1 and the division below cannot be by zero.
  int64_t count = 0;
  for (const Value& v : list) count += v.is_blank() ? 0 : 1;
  const Decimal divisor = Decimal::from_i64(count);
  switch (first->kind()) {
    case Kind::Quantity: {
      const values::Unit unit = first->as_quantity().unit;
      return Value::quantity(values::Quantity::make(values::checked::div(quantity_total(list, unit), divisor), unit));
    }
    case Kind::Complex: {
      const values::Complex total = complex_total(list);
      return Value::complex({values::checked::div(total.real, divisor), values::checked::div(total.imag, divisor)});
    }
    // Numbers leave the switch here, and so do kinds avg cannot handle, which the next check turns
    // away.
    default: break;
  }
  // The whole list is checked before anything is added, because the count above already includes
  // every non-blank value.
  for (const Value& v : list)
    if (!v.is_blank() && !v.is_number()) throw ExpressionError("avg() requires numeric values.");
  Decimal total;
  if (any_decimal(list)) {
    for (size_t i = 0; i < list.size(); ++i) {
      values::poll_element(i);
      if (list[i].is_number()) total = values::checked::add(total, as_decimal(list[i]));
    }
  } else {
    // Ints add exactly in 128 bits (fewer than 2^63 of them cannot
    // overflow it); the total becomes one decimal.
    i128 ints = 0;
    for (const Value& v : list)
      if (v.is_int()) ints += v.as_int();
    // Two values of INT64_MAX add up to 2^64 - 2, which would overflow in sum but is averaged here
    // without trouble. Only a total that Decimal cannot hold fails.
    auto exact = Decimal::from_i128(ints);
    if (!exact) throw ExpressionError::overflow();
    total = *exact;
  }
  return Value::decimal(values::checked::div(total, divisor));
}

bool reads_element(const syntax::Node& node) {
  // Walks the tree with its own stack instead of recursion, so a deeply nested expression does not
  // use up the call stack. The order of visits does not matter, as one [_] settles the answer.
  std::vector<const syntax::Node*> pending{&node};
  while (!pending.empty()) {
    const syntax::Node* n = pending.back();
    pending.pop_back();
    if (const auto* column = n->get<syntax::Node::Column>(); column && column->name == "_") return true;
    // A closure's [_] is its own element, not count's.
    if (n->is(syntax::NodeKind::Lambda)) continue;
    for (const syntax::Node* child : syntax::child_nodes(*n)) pending.push_back(child);
  }
  return false;
}

// Goes down through every level, unlike sum's one-level spread: an array of 1, a nested array of 2
// and blank, and a blank counts 1 + 1 + 0 = 2. An empty array counts 0, not 1.
uint64_t non_blank_count(const Value& value) {
  const std::vector<Value>* elements = nullptr;
  if (value.is(Kind::Array)) elements = &value.as_array().values;
  if (value.is(Kind::Column)) elements = &value.as_column().values;
  if (!elements) return value.is_blank() ? 0 : 1;
  uint64_t n = 0;
  for (const Value& v : *elements) n += non_blank_count(v);
  return n;
}

void register_aggregate(FunctionTable& table) {
  // As the upper bound on arguments, nullopt sets no limit.
  const auto any = std::nullopt;
  table.insert("sum", share(FunctionSpec::new_eager("sum", 1, any, sum_result, sum_impl)));
  table.insert("count", share(FunctionSpec::new_lazy("count", 0, any, count_result, count_impl).with_row_argument(1)));
  table.insert("avg", share(FunctionSpec::new_eager("avg", 1, any, avg_result, avg_impl)));
}

}  // namespace zelk::eval
