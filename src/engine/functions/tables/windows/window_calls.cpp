// The check-time side of the window functions: their registry entries, which
// refuse every call outside extend(); the reading of extend's arguments; the
// taking out of window calls with the rules for their literal arguments; and
// the type of each window column.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "engine/functions/tables/grouping/group_pairs.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/registry/own_rows.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/functions/tables/windows/window.h"
#include "engine/operators/resolve.h"
#include "engine/parser/tree_walks.h"
#include "engine/values/collection.h"

namespace zelk::eval::window {

using syntax::Call;
using syntax::Node;
using syntax::NodePtr;

namespace {

// Shared by window_column(), which builds the names, and is_window_column(), which recognises them
// by this prefix alone; changing it here keeps the two in step. The first call recorded becomes
// "__window_0".
constexpr std::string_view kWindowPrefix = "__window_";

// In registration order.
constexpr std::array<std::string_view, 13> kWindowNames = {
    "lag",         "lead",        "running_sum", "running_min", "running_max", "running_avg",  "running_all",
    "running_any", "row_number",  "rank",        "dense_rank",  "percent_rank", "ntile",
};

bool is_window_name(std::string_view name) {
  return std::find(kWindowNames.begin(), kWindowNames.end(), name) != kWindowNames.end();
}
// Looks at the prefix only, which is enough because Extraction::offer() lets nothing through to
// read_window() that isn't in kWindowNames.
bool is_running(std::string_view name) { return name.starts_with("running_"); }
bool is_rank_family(std::string_view name) {
  return name == "rank" || name == "dense_rank" || name == "percent_rank";
}

// A whole number written as a literal (a minus sign makes an expression).
std::optional<int64_t> literal_int(const Node& node) {
  // Anything but an int literal gives none, so a computed offset such as 1 + 1 is refused by
  // read_window() just like a negative one.
  const auto* literal = node.get<Node::Literal>();
  if (!literal || !literal->value.is_int()) return std::nullopt;
  return literal->value.as_int();
}

// The rules for a window call's arguments, given the rewritten arguments:
// the recorded call, or the message that refuses it.
struct Reading {
  // Exactly one side is filled: a recorded call with an empty refusal, or no call and the message
  // to report.
  std::optional<WindowCall> call;
  std::string refusal;
};

Reading refuse(std::string message) { return Reading{std::nullopt, std::move(message)}; }

// Takes only the name and position from `call`; the arguments come from `args`, where inner window
// calls are already column references. The last branch takes whatever name is left as ntile, so a
// name added to kWindowNames needs its own branch here and in typed_window().
Reading read_window(const Call& call, std::vector<NodePtr> args) {
  const std::string& name = call.name;
  WindowCall out{name, {}, 1, call.position, false};
  const size_t n = args.size();
  if (name == "lag" || name == "lead") {
    if (n < 1 || n > 3) return refuse(fmt::format("{}() takes a value, then an optional offset and fallback.", name));
    if (n >= 2) {
      const auto offset = literal_int(*args[1]);
      if (!offset || *offset < 0)
        return refuse(fmt::format("{}()'s offset must be a literal whole number, 0 or more.", name));
      // Negative offsets are refused above; the cast would turn them into huge unsigned ones.
      out.parameter = static_cast<uint64_t>(*offset);
    }
    // The offset goes into `parameter` and not into `arguments`, so a second stored argument is
    // always the fallback. lag(x, 2, 0) stores parameter 2 and the arguments x and 0; lag(x)
    // stores x and keeps parameter 1.
    out.arguments.push_back(args[0]);
    if (n == 3) out.arguments.push_back(args[2]);
  } else if (is_running(name)) {
    if (n != 1) return refuse(fmt::format("{}() takes one value.", name));
    out.arguments.push_back(args[0]);
  } else if (name == "row_number") {
    if (n != 0) return refuse("row_number() takes no arguments.");
  } else if (is_rank_family(name)) {
    if (n < 1 || n > 2) return refuse(fmt::format("{}() takes a value and an optional \"asc\" or \"desc\".", name));
    if (n == 2) {
      // direction_literal() folds the case, so "DESC" arrives as "desc" and the exact comparison
      // below is enough. Without a direction the rank is ascending.
      const auto direction = table_verbs::direction_literal(*args[1]);
      if (!direction) return refuse(fmt::format("{}()'s direction must be \"asc\" or \"desc\".", name));
      out.descending = *direction == "desc";
    }
    out.arguments.push_back(args[0]);
  } else {  // ntile
    if (n != 1) return refuse("ntile() takes the number of buckets.");
    const auto buckets = literal_int(*args[0]);
    if (!buckets || *buckets < 1) return refuse("ntile()'s bucket count must be a literal whole number, 1 or more.");
    // ntile(4) stores parameter 4 and no arguments, so window_type() has no value type to look at
    // for it.
    out.parameter = static_cast<uint64_t>(*buckets);
  }
  return Reading{std::move(out), {}};
}

// The per-call rewrite of the walk; keeps the first refusal.
class Extraction {
 public:
  Extraction(std::vector<WindowCall>& windows, const FunctionTable& functions)
      : windows_(windows), functions_(functions) {}

  // Recursive by way of offer(), which calls back here for the arguments of each window call it
  // meets.
  NodePtr rewrite(const NodePtr& node) {
    return rewrite_own_row_calls(node, [this](const Call& call) { return offer(call); }, functions_);
  }
  const std::optional<ExpressionError>& error() const { return error_; }

 private:
  NodePtr offer(const Call& call) {
    // Null means no replacement: a call that is not a window call keeps its place in the
    // expression.
    if (!is_window_name(call.name)) return nullptr;
    // Inner window calls first, so they get the lower numbers.
    std::vector<NodePtr> args;
    args.reserve(call.args.size());
    // In rank(running_sum(x)), running_sum is recorded as __window_0 and its place taken by that
    // column; rank then becomes __window_1 with __window_0 as its argument. Computing the columns
    // in index order therefore finds each inner one ready.
    for (const NodePtr& arg : call.args) args.push_back(rewrite(arg));
    // `args` is copied, not moved, because the refusal branch below still builds a call from it.
    Reading reading = read_window(call, args);
    if (!reading.call) {
      // Arguments are walked before their call is read, so when an inner and an outer call are
      // both refused, the inner one's message is kept.
      if (!error_) error_ = ExpressionError(std::move(reading.refusal), call.position);
      // Kept, with its arguments already walked.
      return syntax::make_node(Call{call.name, std::move(args), call.position});
    }
    // Must come before the column reference is made, since size() - 1 is then this call's own
    // index.
    windows_.push_back(std::move(*reading.call));
    return syntax::make_node(Node::Column{window_column(windows_.size() - 1), call.position});
  }

  // Both references belong to the caller of extract_windows() and must outlive this object.
  std::vector<WindowCall>& windows_;
  const FunctionTable& functions_;
  std::optional<ExpressionError> error_;
};

bool sortable_type(const Type& type) { return table_verbs::sortable(type); }

bool summable(const Type& type) {
  static constexpr std::array<std::string_view, 7> kSummable = {"int",     "decimal",  "tonnage", "percent",
                                                                "complex", "currency", "duration"};
  // The whole type name is compared, so a union with blank would not match; callers pass the type
  // with blank stripped.
  const std::string& shown = type.to_string();
  return std::find(kSummable.begin(), kSummable.end(), shown) != kSummable.end();
}

// By now the call node has been replaced by a column reference, so the position saved in
// WindowCall is what ties the error to the source.
ExpressionError at_call(const WindowCall& call, std::string message) {
  return ExpressionError(std::move(message), call.position);
}

// The window column's type before blanks are added back, for a base type
// `base` that is known to be nullable or not.
Type typed_window(const WindowCall& call, const std::vector<Type>& args, const Type& value, const Type& base,
                  bool nullable) {
  const std::string& name = call.name;
  // Puts back the blank that window_type() stripped, for results that are blank where the value
  // is.
  auto maybe = [&](Type t) { return nullable ? optional(t) : t; };
  if (name == "lag" || name == "lead") {
    // Rows with no neighbour at the offset have nothing to show without a fallback, so an int
    // value gives a column of int or blank.
    if (args.size() < 2) return optional(value);
    const Type& fallback = args[1];
    if (!value.accepts(fallback) && !optional(base).accepts(fallback)) {
      throw at_call(call, fmt::format("{}()'s fallback must be {}, got {}.", name, value.to_string(),
                                      fallback.to_string()));
    }
    return value;
  }
  // Answered before any check on `base`, which for these two is just the blank placeholder set by
  // window_type().
  if (name == "row_number" || name == "ntile") return Type::flat("int");
  if (is_rank_family(name) || name == "running_min" || name == "running_max") {
    if (!sortable_type(base))
      throw at_call(call, fmt::format("{}() needs a sortable value, not {}.", name, base.to_string()));
    // Ranking a value of type int or blank gives decimal or blank here, and int or blank for rank
    // and dense_rank.
    if (name == "percent_rank") return maybe(Type::flat("decimal"));
    if (is_rank_family(name)) return maybe(Type::flat("int"));
    return maybe(base);
  }
  if (name == "running_sum") {
    if (!summable(base)) {
      throw at_call(call, fmt::format("running_sum() needs numbers, one quantity type or durations, not {}.",
                                      base.to_string()));
    }
    return maybe(base);
  }
  if (name == "running_avg") {
    // An average is a sum divided by a count, so the type must support both adding to itself and
    // division by an int. The column takes the division's result type, which may differ from the
    // value's.
    const auto quotient = ops::resolve_binary("/", base, Type::flat("int"));
    if (!quotient || !ops::resolve_binary("+", base, base))
      throw at_call(call, fmt::format("running_avg() can't average {}.", base.to_string()));
    return maybe(quotient->result);
  }
  if (name == "running_all" || name == "running_any") {
    if (base.to_string() != "boolean")
      throw at_call(call, fmt::format("{}() needs a boolean condition, not {}.", name, base.to_string()));
    // Not passed through maybe(): a nullable condition is accepted, but the column itself is plain
    // boolean.
    return Type::flat("boolean");
  }
  // Not reached for calls recorded by extract_windows(), as the branches above cover every name in
  // kWindowNames.
  throw at_call(call, fmt::format("{}() is not a window function.", name));
}

// The entries that refuse window calls outside extend().
Type outside_extend(const std::vector<Type>&, const Call& call) {
  // Window calls that belong to an extend have been replaced before its expression is checked, so
  // one that gets here is misplaced whatever its argument types.
  throw fail(call, fmt::format("{}() is only valid inside extend(), where it reads neighbouring rows.", call.name));
}

// Backstop for a call that runs although outside_extend() refuses it at check time; no call node
// is passed in, so the error has no name or position.
Value ran_outside_extend(std::vector<Value>&) { throw ExpressionError("A window function ran outside extend()."); }

}  // namespace

bool is_window_function(std::string_view name) { return is_window_name(name); }

std::string window_column(size_t n) { return fmt::format("{}{}", kWindowPrefix, n); }

bool is_window_column(std::string_view key) { return key.starts_with(kWindowPrefix); }

ExtendShape extend_shape(const Call& call) {
  table_ops::GroupsAndPairs read = table_ops::groups_and_pairs(call, "extend");
  ExtendShape shape{std::move(read.groups), {}};
  shape.pairs.reserve(read.pairs.size());
  for (auto& [name, expression] : read.pairs) {
    std::string column = values::to_snake_case(name);
    // A name made up only of punctuation, such as "!!!", leaves nothing after the conversion.
    // Clashes between names are not looked for here.
    if (column.empty())
      throw fail(call, "extend()'s new column name has no letters or digits to build a column name from.");
    shape.pairs.emplace_back(std::move(column), std::move(expression));
  }
  return shape;
}

std::string extend_name_taken(std::string_view name) {
  return fmt::format("extend() column name {} already exists in this table.", values::debug_quoted(name));
}

NodePtr extract_windows(const NodePtr& expression, std::vector<WindowCall>& windows, const FunctionTable& functions) {
  Extraction extraction(windows, functions);
  NodePtr rewritten = extraction.rewrite(expression);
  if (extraction.error()) throw *extraction.error();
  return rewritten;
}

Type window_type(const WindowCall& call, const std::vector<Type>& argument_types) {
  // row_number and ntile store no arguments; blank stands in as their value type.
  const Type value = argument_types.empty() ? Type::flat("blank") : argument_types.front();
  bool nullable = false;
  // Only a union can be nullable. A value that is plain blank stays as it is, so running_sum()
  // over it is refused for its type and not stripped to nothing.
  if (value.is_union()) {
    for (const Type& member : value.members()) nullable = nullable || member.is_flat_blank();
  }
  // For int or blank, `base` is int and `nullable` true: the type rules test int, and
  // running_sum() ends up as int or blank again.
  const Type base = nullable ? strip_blank(value) : value;
  return typed_window(call, argument_types, value, base, nullable);
}

}  // namespace zelk::eval::window

namespace zelk::eval {

void register_window(FunctionTable& table) {
  for (std::string_view name : window::kWindowNames) {
    // No upper limit on the arguments is given, so a misplaced call is told about extend() and not
    // about its argument count.
    table.insert(std::string(name), share(FunctionSpec::new_eager(std::string(name), 0, std::nullopt,
                                                                  window::outside_extend, window::ran_outside_extend)));
  }
}

}  // namespace zelk::eval
