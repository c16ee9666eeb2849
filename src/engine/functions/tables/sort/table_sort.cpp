// sort: the values of an array or column by value, or the rows of a table by
// row-expression keys, each ascending unless "desc" follows it.
//
// A table sort reads each bare [column] key straight from its column,
// computes any other key up front (a column at a time when it lifts), orders the rows (see
// sort_order.h) and gathers each column once.
#include <fmt/format.h>

#include <array>

#include "engine/functions/columns/column_expression.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/sort/merge_sort.h"
#include "engine/functions/tables/sort/sort_order.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/parser/tree_walks.h"
#include "engine/values/cell_buffer.h"
#include "engine/values/collection.h"

namespace zelk::eval::table_verbs {

using syntax::Call;
using syntax::Node;
using values::ExpressionError;
using values::Table;

namespace {

// Shown in the errors of both checks below. The decision itself is made by the list in sortable(),
// so a type added there needs its word here too.
constexpr std::string_view kSortableList = "a number, date, datetime, time, currency, tonnage, percent, or text";

// Setting bit 0x20 turns 'D' (0x44) into 'd' (0x64), and no other byte than these two gives 0x64,
// so this accepts "desc" in upper, lower or mixed case and nothing else.
bool is_desc(std::string_view text) {
  return text.size() == 4 && (text[0] | 0x20) == 'd' && (text[1] | 0x20) == 'e' && (text[2] | 0x20) == 's' &&
         (text[3] | 0x20) == 'c';
}

// Whether `later` goes before `earlier` under a value order; a pair without
// an order stays as it is.
bool goes_before(const Value& later, const Value& earlier, bool descending) {
  // Equal and unordered pairs both give false, in either direction. Descending tests for greater
  // instead of negating the ascending answer, which would report ties as out of order and lose
  // their input order.
  const std::partial_ordering c = compare_values(later, earlier);
  return descending ? c == std::partial_ordering::greater : c == std::partial_ordering::less;
}

// Relies on sort_result having seen at least one field on the first argument, which front() needs.
// The result is an array even when the input is a column, matching what sort_sequence builds.
Type check_sequence_sort(const std::vector<Type>& args, const Call& call) {
  if (args.size() > 2 || (args.size() == 2 && !direction_literal(*call.args[1]))) {
    throw fail(call,
               "sort() on an array or column takes an optional "
               "\"asc\"/\"desc\" direction, not a row expression — "
               "sort a table's row expression with sort(t, [col], ...).");
  }
  const Type& element = args[0].fields()->front().type;
  // The element type is tested as it stands, without strip_blank, so blanks that a table key may
  // hold are not accepted here.
  if (!sortable(element))
    throw fail(call, fmt::format("sort() requires an array/column of a sortable type ({}).", kSortableList));
  return Type::array_of(element);
}

Type check_table_sort(const std::vector<Type>& args, const Call& call) {
  if (args.size() == 1) throw fail(call, "sort() on a table needs a row expression to sort by.");
  for (const auto& [position, key] : sort_keys(call.args)) {
    // Types are looked up by argument position, which is why sort_keys returns positions. The
    // blank member is taken off first, since sorted_rows has a place for blanks: last.
    if (!sortable(strip_blank(args[position]))) {
      throw fail(call, fmt::format("sort()'s row expression must produce a sortable value ({}).", kSortableList));
    }
    // A key without a [column] would rank all rows alike. A text literal gets a more pointed hint:
    // for sort(t, "price") the message suggests [price].
    if (reads_row(*key)) continue;
    std::string hint = " — sort by a [column]";
    if (const auto* literal = key->get<Node::Literal>(); literal && literal->value.is_text()) {
      hint = fmt::format(
          " — write [{}] to sort by that column, or "
          "\"asc\"/\"desc\" for a direction",
          literal->value.as_text());
    }
    throw ExpressionError(fmt::format("sort()'s key is the same for every row{}.", hint), key->position());
  }
  return args[0];
}

// Takes the items by value because the merge reorders them in place, and the array or column they
// came from must keep its order.
Value sort_sequence(std::vector<Value> items, std::span<const syntax::NodePtr> args, const Environment& env,
                    EvaluateCallback evaluate, const RowMap* row) {
  bool descending = false;
  if (args.size() == 2) {
    const Value direction = evaluate(*args[1], env, row);
    descending = direction.is_text() && is_desc(direction.as_text());
  }
  stable_merge_sort(items,
                    [&](const Value& later, const Value& earlier) { return goes_before(later, earlier, descending); });
  // With no first item to take a type from, an empty result gets blank as its element type.
  Type element = items.empty() ? Type::flat("blank") : values::type_of(items.front());
  return Value::array(values::Array::make(std::move(items), std::move(element)));
}

// The column a key that is a bare [column] reads, or none.
std::optional<size_t> key_column(const Node& key, const RowKeys& names, std::span<const size_t> source) {
  const auto* column = key.get<Node::Column>();
  if (!column) return std::nullopt;
  const auto slot = names.slot(row_key(column->name));
  if (!slot) return std::nullopt;
  // A slot numbers the row's names, while the caller indexes input.columns; source maps the one to
  // the other.
  return source[*slot];
}

Value sort_table(const Table& input, std::span<const syntax::NodePtr> args, const Environment& env,
                 EvaluateCallback evaluate) {
  const auto keys = sort_keys(args);
  const size_t n = input.row_count();
  // Returning here also protects the later steps: the row pass reads row 0 of each column, and
  // empty cells serve there as the mark of a key still to be computed.
  if (n == 0) return Value::table(input);
  const size_t k = keys.size();
  auto [names, source] = row_keys_of(input);

  // A bare [column] key reads its column's cells in place, and a key that
  // lifts is computed a column at a time; every other key is evaluated once
  // per row, row by row and key by key, so the first failing row and key
  // are those of a plain per-row pass (column reads, and keys whose column
  // path succeeded, cannot fail).
  std::vector<SortKey> sort_keys_of(k);
  // Owns the computed cells that the SortKey spans point into, so it must live until sorted_rows
  // returns. It gets its full size now, and an inner vector must not grow once a span has been
  // taken of it.
  std::vector<std::vector<Value>> evaluated(k);
  bool any_evaluated = false;
  const RowCursor cursor(RowCursor::columns_of(input));
  for (size_t i = 0; i < k; ++i) {
    const auto& [position, key] = keys[i];
    const bool followed = position + 1 < args.size();
    const auto direction = followed ? direction_literal(*args[position + 1]) : std::nullopt;
    // Without a direction, or when the next argument is another key, the optional is empty and the
    // comparison false, which leaves the key ascending.
    sort_keys_of[i].descending = direction == "desc";
    if (auto column = key_column(*key, *names, source)) {
      sort_keys_of[i].column = &input.columns[*column];
    } else if (auto by_column = evaluate_by_column(*key, cursor, n, env)) {
      evaluated[i] = by_column->take();
      sort_keys_of[i].cells = evaluated[i];
    } else {
      evaluated[i].reserve(n);
      any_evaluated = true;
    }
  }
  if (any_evaluated) {
    std::vector<Value> first;
    first.reserve(source.size());
    for (size_t column : source) first.push_back(input.columns[column][0]);
    RowMap row(names, std::move(first));
    for (size_t r = 0; r < n; ++r) {
      // Row 0 was loaded when the row map was built; later rows overwrite the same cells, so the
      // names are set up once for the whole pass.
      if (r > 0)
        for (size_t slot = 0; slot < source.size(); ++slot) row.mutable_cell(slot) = input.columns[source[slot]][r];
      for (size_t i = 0; i < k; ++i)
        if (sort_keys_of[i].cells.empty() && !sort_keys_of[i].column)
          evaluated[i].push_back(evaluate(*keys[i].second, env, &row));
    }
    // Spans are set only after the last push_back. Set earlier, they would cover too few cells,
    // and the key would no longer count as pending in the loop above.
    for (size_t i = 0; i < k; ++i)
      if (sort_keys_of[i].cells.empty() && !sort_keys_of[i].column) sort_keys_of[i].cells = evaluated[i];
  }

  const std::vector<size_t> order = sorted_rows(sort_keys_of, n);
  bool unchanged = true;
  for (size_t r = 0; r < n && unchanged; ++r) unchanged = order[r] == r;
  if (unchanged) return Value::table(input);  // already in order: share every column

  std::vector<values::ColumnStore> columns;
  columns.reserve(input.columns.size());
  // Output row r is input row order[r]: for the key values 5, 9, 1 ascending, order is 2, 0, 1 and
  // the gathered column reads 1, 5, 9.
  for (const auto& column : input.columns) columns.push_back(column.gather(order));
  return Value::table(Table::with_rules(Table::make(input.schema, std::move(columns)), input.rules));
}

}  // namespace

// Compares the whole printed type, so a union with blank does not match even when its other member
// is listed.
bool sortable(const Type& type) {
  static constexpr std::array<std::string_view, 10> kSortable = {"int",  "decimal",  "fraction", "date",    "datetime",
                                                                 "time", "currency", "tonnage",  "percent", "text"};
  const std::string& shown = type.to_string();
  return std::find(kSortable.begin(), kSortable.end(), shown) != kSortable.end();
}

// Returns the lower-case word whatever the spelling, so callers can compare with "desc" directly.
std::optional<std::string> direction_literal(const Node& node) {
  const auto* literal = node.get<Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  const std::string_view text = literal->value.as_text();
  if (is_desc(text)) return "desc";
  if (text.size() == 3 && (text[0] | 0x20) == 'a' && (text[1] | 0x20) == 's' && (text[2] | 0x20) == 'c') return "asc";
  return std::nullopt;
}

// For sort(t, [a], "desc", [b]) this gives (1, [a]) and (3, [b]): the position finds the key's
// type and the direction after it. The node pointers are borrowed from args.
std::vector<std::pair<size_t, const Node*>> sort_keys(std::span<const syntax::NodePtr> args) {
  std::vector<std::pair<size_t, const Node*>> keys;
  bool after_direction = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (direction_literal(*args[i])) {
      // Refuses a direction before the first key, as in sort(t, "desc", [a]), and a second one in
      // a row, as in sort(t, [a], "asc", "desc").
      if (keys.empty() || after_direction)
        throw ExpressionError("sort()'s \"asc\"/\"desc\" must follow the key it applies to.", args[i]->position());
      after_direction = true;
      continue;
    }
    keys.emplace_back(i, args[i].get());
    after_direction = false;
  }
  return keys;
}

// A lambda is not entered, so a [column] that appears only in a lambda's body does not make the
// key depend on the row.
bool reads_row(const Node& node) {
  if (node.is(syntax::NodeKind::Column)) return true;
  if (node.is(syntax::NodeKind::Lambda)) return false;
  for (const Node* child : syntax::child_nodes(node))
    if (reads_row(*child)) return true;
  return false;
}

Type sort_result(const std::vector<Type>& args, const Call& call) {
  const Type& t = args[0];
  if ((t.name() == "array" || t.name() == "column") && t.fields() && !t.fields()->empty())
    return check_sequence_sort(args, call);
  if (t.name() == "table" && t.fields()) return check_table_sort(args, call);
  throw fail(call, "sort()'s first argument must be a table.");
}

// Only the subject is evaluated here; the keys stay unevaluated nodes. A sequence's direction is
// evaluated in the caller's row, while sort_table builds rows of its own from the table and so
// takes none.
Value sort_impl(std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                const RowMap* row) {
  const Value subject = evaluate(*args[0], env, row);
  if (subject.is(values::Kind::Array)) return sort_sequence(subject.as_array().values, args, env, evaluate, row);
  if (subject.is(values::Kind::Column)) return sort_sequence(subject.as_column().values, args, env, evaluate, row);
  if (subject.is(values::Kind::Table)) return sort_table(subject.as_table(), args, env, evaluate);
  throw ExpressionError("sort() requires a table, array, or column.");
}

}  // namespace zelk::eval::table_verbs
