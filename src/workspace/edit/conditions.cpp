// Filters as conditions of the language. Values are read the way the grid
// shows the column's type and written back as literals the language reads;
// an optional column is matched first, so a blank never passes a value
// comparison.
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "workspace/edit/edit.h"
#include "engine/error/error.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/lexer/tokenizer.h"
#include "engine/parser/literals.h"
#include "engine/parser/parser.h"
#include "engine/parser/tree_walks.h"
#include "engine/values/date_time_format.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::workspace::edit {

namespace {

namespace uc = values::unicode;

std::string quoted(std::string_view text) { return values::debug_quoted(text); }

std::string without(std::string_view text, char c) {
  std::string out;
  for (const char x : text)
    if (x != c) out += x;
  return out;
}

using eval::table_verbs::ascii_equal;

// The decimal's own digits with its scale; ".0" when it has no point.
std::string decimal_text(const values::Decimal& d) {
  std::string text = d.to_string();
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string decimal_plain(const values::Decimal& d) { return d.to_string(); }

std::optional<std::string> int_literal(std::string_view v) {
  std::string digits = without(v, ',');
  std::string_view s = digits;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (const char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::string signed_digits;
  if (negative) signed_digits += '-';
  signed_digits += s;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), n);
  if (ec != std::errc() || end != signed_digits.data() + signed_digits.size()) return std::nullopt;
  // The smallest int has no literal: a minus sign applies to the digits
  // after it, which are one past the largest int. The sum gives it.
  if (n == std::numeric_limits<int64_t>::min()) return fmt::format("({} - 1)", n + 1);
  return std::to_string(n);
}

std::string_view strip_trailing(std::string_view v, char c) {
  while (!v.empty() && v.back() == c) v.remove_suffix(1);
  return uc::trim_white_space(v);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A date as the date literal writes it: 4-digit year, 2-digit month and day.
bool date_shape(std::string_view v) {
  return v.size() == 10 && v[4] == '-' && v[7] == '-' &&
         std::all_of(v.begin(), v.begin() + 4, is_digit) && is_digit(v[5]) && is_digit(v[6]) && is_digit(v[8]) &&
         is_digit(v[9]);
}

// The literal for a value typed into a filter of this base type; none when
// the value does not read; an EditError for a type the grid can't compare.
std::optional<std::string> value_literal(std::string_view base, std::string_view raw) {
  const std::string_view v = uc::trim_white_space(raw);
  if (base == "text") return text_literal(raw);
  if (base == "int") return int_literal(v);
  if (base == "decimal") {
    if (auto d = literal(v)) return decimal_text(*d);
    return std::nullopt;
  }
  if (base == "currency") {
    std::string_view rest = v;
    while (!rest.empty() && rest.front() == '$') rest.remove_prefix(1);
    const auto d = literal(rest);
    if (!d) return std::nullopt;
    // A negative amount is written -$5: the currency literal starts with "$"
    // and a digit, so "$-5" would not read.
    const std::string digits = decimal_plain(*d);
    return digits.starts_with("-") ? "-$" + digits.substr(1) : "$" + digits;
  }
  if (base == "tonnage") {
    if (auto d = literal(strip_trailing(v, 't'))) return decimal_plain(*d) + "t";
    return std::nullopt;
  }
  if (base == "percent") {
    if (auto d = literal(strip_trailing(v, '%'))) return decimal_plain(*d) + "%";
    return std::nullopt;
  }
  if (base == "date") {
    if (date_shape(v) && values::parse_date(v, "%Y-%m-%d")) return std::string(v);
    return std::nullopt;
  }
  if (base == "time") {
    auto t = values::parse_time(v, "%H:%M:%S");
    if (!t) t = values::parse_time(v, "%H:%M");
    if (!t) return std::nullopt;
    return values::format_calendar("%H:%M:%S", std::nullopt, *t);
  }
  if (base == "datetime") {
    auto dt = values::parse_datetime(v, "%Y-%m-%d %H:%M:%S");
    if (!dt) dt = values::parse_datetime(v, "%Y-%m-%d %H:%M");
    if (!dt) return std::nullopt;
    return values::format_calendar("%Y-%m-%d %H:%M:%S", dt->date, dt->time);
  }
  if (base == "boolean") {
    const std::string lower = values::unicode::ascii_lower(v);
    if (lower == "yes" || lower == "true") return "true";
    if (lower == "no" || lower == "false") return "false";
    return std::nullopt;
  }
  throw EditError{fmt::format("The grid can't filter {} columns by value; use blank or not blank.", base)};
}

std::optional<std::string_view> symbol_of(std::string_view op) {
  if (op == "gt") return ">";
  if (op == "ge") return ">=";
  if (op == "lt") return "<";
  if (op == "le") return "<=";
  if (op == "equals") return "==";
  if (op == "not_equals") return "!=";
  return std::nullopt;
}

}  // namespace

std::string text_literal(std::string_view text) { return syntax::text_literal(text); }

bool writes_column_reference(std::string_view column) {
  try {
    const std::vector<syntax::Token> tokens = syntax::tokenize_with_comments(fmt::format("[{}]", column));
    return tokens.size() == 4 && tokens[0].is(syntax::TokenKind::LeftBracket) &&
           tokens[1].is(syntax::TokenKind::Word) && tokens[1].text == column &&
           tokens[2].is(syntax::TokenKind::RightBracket) && tokens[3].is(syntax::TokenKind::End);
  } catch (const values::ExpressionError&) {
    return false;
  }
}

std::string column_reference(std::string_view column) {
  std::string reference = fmt::format("[{}]", column);
  if (!writes_column_reference(column))
    throw EditError{fmt::format("Column {} can't be written as a column reference ([name] takes ASCII letters, digits "
                                "and \"_\", not starting with a digit); rename it first.",
                                quoted(column))};
  return reference;
}

std::optional<values::Decimal> literal(std::string_view text) {
  const std::string plain = without(text, ',');
  if (plain.find('_') != std::string::npos) return std::nullopt;
  // The decimal reader takes scientific notation only as a fallback, which
  // is exactly the order wanted here.
  return values::Decimal::parse(plain);
}

std::string condition(std::string_view column, const values::Type& type, const Filter& filter) {
  const std::string reference = column_reference(column);
  if (filter.op == "not_blank") return fmt::format("not isblank({})", reference);
  if (filter.op == "is_blank") return fmt::format("isblank({})", reference);
  const std::string& shown = type.to_string();
  std::string_view base = shown;
  while (base.ends_with('?')) base.remove_suffix(1);
  const bool optional = base.size() != shown.size();
  const std::string subject = optional ? "v" : reference;

  std::string cond;
  if (filter.op == "contains") {
    if (base != "text")
      throw EditError{fmt::format("\"contains\" works on text; {} is {}.", values::message_text(column), base)};
    cond = fmt::format("contains(lower({}), {})", subject, text_literal(uc::to_lower(filter.value)));
  } else if (const auto symbol = symbol_of(filter.op)) {
    if (base == "text" && *symbol != "==" && *symbol != "!=")
      throw EditError{fmt::format("{} is text; use contains, equals or not equals.", values::message_text(column))};
    const auto lit = value_literal(base, filter.value);
    if (!lit)
      throw EditError{fmt::format("{} isn't a {} (for {}).", quoted(uc::trim_white_space(filter.value)), base,
                                  values::message_text(column))};
    cond = fmt::format("{} {} {}", subject, *symbol, *lit);
  } else {
    throw EditError{fmt::format("Unknown filter {}.", quoted(filter.op))};
  }
  if (optional) return fmt::format("match {} {{ is {} v => {}, _ => false }}", reference, base, cond);
  return cond;
}

std::string filter_expression(std::span<const std::pair<std::string, values::Type>> schema,
                              std::span<const Filter> filters) {
  if (filters.empty()) return "true";
  std::string out;
  for (const Filter& f : filters) {
    const auto column = std::find_if(schema.begin(), schema.end(),
                                     [&](const auto& entry) { return ascii_equal(entry.first, f.column); });
    if (column == schema.end()) throw EditError{fmt::format("Table has no column {}.", quoted(f.column))};
    if (!out.empty()) out += " and ";
    out += condition(column->first, column->second, f);
  }
  return out;
}

namespace {

// The expression a step appended to the script goes after: the last
// statement's, or the value of a last plain let; null for anything else.
const syntax::Node* last_expression(const std::vector<syntax::Statement>& statements) {
  if (statements.empty()) return nullptr;
  const syntax::Statement& last = statements.back();
  if (const auto* expr = last.get<syntax::Statement::Expr>()) return expr->expr.get();
  if (const auto* let = last.get<syntax::Statement::Let>(); let && !let->destructure && let->name_position > let->position)
    return let->value.get();
  return nullptr;
}

std::optional<std::vector<syntax::Statement>> parsed(std::string_view source) {
  try {
    return syntax::parse_script(std::string(source));
  } catch (const values::ExpressionError&) {
    return std::nullopt;
  }
}

// Where the expression's text begins: its leftmost node (an operator's node
// sits at the operator, a member's at "::"). Parentheses before it may be
// skipped, as an opening one anywhere in a run of them is the same text.
syntax::Position start_of(const syntax::Node& node) {
  syntax::Position start = node.position();
  std::vector<const syntax::Node*> pending{&node};
  while (!pending.empty()) {
    const syntax::Node* n = pending.back();
    pending.pop_back();
    start = std::min(start, n->position());
    for (const syntax::Node* child : syntax::child_nodes(*n)) pending.push_back(child);
  }
  return start;
}

}  // namespace

std::string append_step(std::string_view source, std::string_view step) {
  std::vector<syntax::Token> tokens;
  try {
    tokens = syntax::tokenize_with_comments(source);
  } catch (const values::ExpressionError& e) {
    throw EditError{e.message};
  }
  std::vector<const syntax::Token*> significant;
  for (const syntax::Token& t : tokens)
    if (!t.is(syntax::TokenKind::Comment) && !t.is(syntax::TokenKind::End)) significant.push_back(&t);
  if (significant.empty()) throw EditError{"The script is empty."};
  const syntax::Token* last = significant.back();
  if (last->is(syntax::TokenKind::Semicolon)) {
    if (significant.size() == 1) throw EditError{"The script is empty."};
    last = significant[significant.size() - 2];
  }
  const size_t at = static_cast<size_t>(last->end());
  constexpr std::string_view kPipe = "\n  |> ";
  std::string edited = fmt::format("{}{}{}{}", source.substr(0, at), kPipe, step, source.substr(at));
  const auto statements = parsed(source);
  const syntax::Node* whole = statements ? last_expression(*statements) : nullptr;
  // A script that doesn't parse, or doesn't end in an expression, gets the
  // step as it stands: its run tells what is wrong.
  if (!whole) return edited;
  // The step must take the whole last expression, in a script of as many
  // statements as before.
  const auto takes_whole = [&](const std::string& text, size_t step_at) {
    const auto after = parsed(text);
    const syntax::Node* stepped = after && after->size() == statements->size() ? last_expression(*after) : nullptr;
    return stepped && stepped->is(syntax::NodeKind::Call) && stepped->position() == step_at;
  };
  if (takes_whole(edited, at + kPipe.size())) return edited;
  // After an `if … else …` or a closure the step would take only the last
  // branch or the body: the expression goes in parentheses. An opening one
  // on the line after a name would call it, so where it would the statement
  // before ends with ";".
  const size_t start = start_of(*whole);
  if (start < at) {
    const auto before_end = std::find_if(significant.rbegin(), significant.rend(),
                                         [&](const syntax::Token* t) { return t->end() <= start; });
    for (const bool end_before : {false, true}) {
      std::string before(source.substr(0, start));
      if (end_before) {
        if (before_end == significant.rend() || (*before_end)->is(syntax::TokenKind::Semicolon)) break;
        const auto cut = static_cast<size_t>((*before_end)->end());
        before = fmt::format("{};{}", source.substr(0, cut), source.substr(cut, start - cut));
      }
      std::string wrapped =
          fmt::format("{}({}){}{}{}", before, source.substr(start, at - start), kPipe, step, source.substr(at));
      if (takes_whole(wrapped, before.size() + (at - start) + 2 + kPipe.size())) return wrapped;
    }
  }
  throw EditError{"The step can't be added after the script's last expression; add it to the script by hand."};
}

}  // namespace zelk::workspace::edit
