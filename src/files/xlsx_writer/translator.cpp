// The translation of row expressions into spreadsheet formulas: one
// dispatch over node kinds, the operator rules and the calls as rows.
#include "files/xlsx_writer/translator.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "files/serials/serials.h"

namespace zelk::xlsx_writer {

namespace {

using syntax::Node;
using values::Kind;
using values::Type;
using values::Value;

// Floats from here on are written in full digits rather than as integers.
constexpr double kLargestPlainInteger = 1e15;

// A union counts as text as soon as one member is text, so a column that may hold text is compared
// with EXACT and refused by arithmetic, even where its other members are numbers.
bool is_text_type(const Type& type) {
  if (type.is_flat_named("text")) return true;
  if (!type.is_union()) return false;
  for (const values::TypeParam& member : *type.fields())
    if (member.type.is_flat_named("text")) return true;
  return false;
}

std::optional<Excel> number(double x) {
  auto text = number_text(x);
  if (!text) return std::nullopt;
  return Excel{std::move(*text), false};
}

// Quotes inside the text are doubled, which is how a formula string escapes them: a"b becomes
// "a""b".
Excel text_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return Excel{std::move(out), true};
}

// The operand list joined by ",".
std::string joined(std::span<const Excel> args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ',';
    out += args[i].text;
  }
  return out;
}

// One translatable call: its name, the argument counts it takes and how
// the translated arguments become its formula. The arguments are known to
// be within the counts when `build` runs.
struct CallRule {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  std::optional<Excel> (*build)(std::span<const Excel> a);
};

// The largest size_t, so the upper bound test in call() can't fail for a row that uses it.
constexpr size_t kAnyCount = static_cast<size_t>(-1);

constexpr CallRule kCalls[] = {
    {"or", 1, kAnyCount, [](auto a) -> std::optional<Excel> { return Excel{"OR(" + joined(a) + ")"}; }},
    {"and", 1, kAnyCount, [](auto a) -> std::optional<Excel> { return Excel{"AND(" + joined(a) + ")"}; }},
    {"not", 1, 1, [](auto a) -> std::optional<Excel> { return Excel{"NOT(" + a[0].text + ")"}; }},
    {"abs", 1, 1, [](auto a) -> std::optional<Excel> { return Excel{"ABS(" + a[0].text + ")"}; }},
    {"len", 1, 1,
     [](auto a) -> std::optional<Excel> {
       // LEN would turn a number into text and count its characters, so an operand not known to be
       // text gives up the translation instead.
       if (!a[0].yields_text) return std::nullopt;
       return Excel{"LEN(" + a[0].text + ")"};
     }},
    {"upper", 1, 1, [](auto a) -> std::optional<Excel> { return Excel{"UPPER(" + a[0].text + ")", true}; }},
    {"lower", 1, 1, [](auto a) -> std::optional<Excel> { return Excel{"LOWER(" + a[0].text + ")", true}; }},
    {"isblank", 1, 1, [](auto a) -> std::optional<Excel> { return Excel{"(" + a[0].text + "=\"\")"}; }},
    {"contains", 2, 2,
     [](auto a) -> std::optional<Excel> {
       // FIND takes the sought text first, hence the swapped arguments, and it is case-sensitive.
       // It yields an error when nothing is found, which ISNUMBER turns into FALSE.
       return Excel{fmt::format("ISNUMBER(FIND({},{}))", a[1].text, a[0].text)};
     }},
    {"starts_with", 2, 2,
     [](auto a) -> std::optional<Excel> {
       // LEFT cuts as many characters as the prefix has: for "abc" and "ab" it yields "ab", which
       // EXACT then compares with regard to case. A text shorter than the prefix comes back whole
       // and so differs from it.
       return Excel{fmt::format("EXACT(LEFT({0},LEN({1})),{1})", a[0].text, a[1].text)};
     }},
    {"ends_with", 2, 2,
     [](auto a) -> std::optional<Excel> {
       return Excel{fmt::format("EXACT(RIGHT({0},LEN({1})),{1})", a[0].text, a[1].text)};
     }},
};

// The operators whose numeric form is "(" L op R ")", with the formula's
// spelling of each: the language's power "**" is the spreadsheet's "^".
struct InfixRule {
  std::string_view op;
  std::string_view formula;
};

// The operators here need both sides free of text; binary() gives up otherwise. Equality and "&"
// are handled before this table because their outcome depends on text in another way.
constexpr InfixRule kArithmetic[] = {
    {"+", "+"}, {"-", "-"}, {"*", "*"}, {"/", "/"}, {"^", "^"}, {"**", "^"},
    {"<", "<"}, {">", ">"}, {"<=", "<="}, {">=", ">="},
};

}  // namespace

bool names_match(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> number_text(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // The size test comes first, so the cast stays well inside int64_t. 42.0 is written 42 and -0.0
  // is written 0, while 0.5 and 1e15 go on to the conversion below.
  if (std::fabs(x) < kLargestPlainInteger && x == std::trunc(x)) return fmt::format("{}", static_cast<int64_t>(x));
  // Fixed notation of the shortest round trip: the largest double needs 309
  // digits before the point, the smallest about 330 after it.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  return std::string(buffer, end);
}

std::string column_letters(size_t index) {
  std::string letters;
  // There is no zero digit in this numbering, so each carry takes one off. For 702: 702 % 26 is 0,
  // an A; 702 / 26 - 1 is 26, which gives another A; 26 / 26 - 1 is 0, the last A.
  for (;;) {
    letters.insert(letters.begin(), static_cast<char>('A' + index % 26));
    if (index < 26) break;
    index = index / 26 - 1;
  }
  return letters;
}

std::optional<Excel> Translator::column(std::string_view name) const {
  // The position in the schema becomes the sheet column, so the sheet must hold its columns in
  // schema order: the third entry is $C2. Of names that differ only in case, the first wins.
  for (size_t i = 0; i < schema_.size(); ++i) {
    if (!names_match(schema_[i].first, name)) continue;
    return Excel{fmt::format("${}2", column_letters(i)), is_text_type(schema_[i].second)};
  }
  return std::nullopt;
}

std::optional<Excel> Translator::literal(const Value& value) const {
  switch (value.kind()) {
    case Kind::Number:
      return number(value.is_int() ? static_cast<double>(value.as_int()) : value.as_decimal().to_f64());
    case Kind::Quantity: return number(value.as_quantity().value.to_f64());
    case Kind::Bool: return Excel{value.as_bool() ? "TRUE" : "FALSE"};
    case Kind::Text: return text_literal(value.as_text());
    // Blank is an empty string marked as text, so a comparison of column A with it becomes
    // EXACT($A2,"").
    case Kind::Blank: return Excel{"\"\"", true};
    case Kind::Date: {
      const values::YearMonthDay ymd = value.as_date().ymd();
      return Excel{fmt::format("DATE({:04},{},{})", ymd.year, ymd.month, ymd.day)};
    }
    case Kind::DateTime: return number(serials::datetime_serial(value.as_datetime()));
    case Kind::Duration: {
      auto days = serials::duration_days(value.as_duration());
      if (!days) return std::nullopt;
      return number(*days);
    }
    default: return std::nullopt;
  }
}

std::optional<Excel> Translator::binary(const Node::Binary& node) const {
  auto left = translate(*node.left);
  if (!left) return std::nullopt;
  auto right = translate(*node.right);
  if (!right) return std::nullopt;
  const bool text = left->yields_text || right->yields_text;
  const std::string& l = left->text;
  const std::string& r = right->text;

  if (node.op == "==" || node.op == "=") {
    // A spreadsheet's "=" ignores case between texts and EXACT doesn't, so "Yes" and "yes" stay
    // different.
    if (text) return Excel{fmt::format("EXACT({},{})", l, r)};
    return Excel{fmt::format("({}={})", l, r)};
  }
  if (node.op == "!=" || node.op == "<>") {
    if (text) return Excel{fmt::format("NOT(EXACT({},{}))", l, r)};
    return Excel{fmt::format("({}<>{})", l, r)};
  }
  if (node.op == "&") {
    if (!text) return std::nullopt;
    return Excel{fmt::format("({}&{})", l, r), true};
  }
  for (const InfixRule& rule : kArithmetic) {
    if (rule.op != node.op) continue;
    if (text) return std::nullopt;
    // The parentheses carry the grouping of the tree, so no operator precedence is relied on:
    // (a+b)*c comes out as (($A2+$B2)*$C2).
    return Excel{fmt::format("({}{}{})", l, rule.formula, r)};
  }
  return std::nullopt;
}

std::optional<Excel> Translator::call(const syntax::Call& call) const {
  const CallRule* rule = nullptr;
  for (const CallRule& row : kCalls) {
    if (row.name != call.name) continue;
    rule = &row;
    break;
  }
  // The counts are tested before anything is built, since the rules index a[0] and a[1] unchecked.
  // Call names must match in exact case, unlike column names.
  if (rule == nullptr || call.args.size() < rule->min_args || call.args.size() > rule->max_args) return std::nullopt;
  std::vector<Excel> args;
  args.reserve(call.args.size());
  for (const syntax::NodePtr& arg : call.args) {
    auto fragment = translate(*arg);
    if (!fragment) return std::nullopt;
    args.push_back(std::move(*fragment));
  }
  return rule->build(args);
}

std::optional<Excel> Translator::translate(const Node& node) const {
  if (const auto* lit = node.get<Node::Literal>()) return literal(lit->value);
  if (const auto* name = node.get<Node::Name>()) {
    // A captured variable wins over a column that happens to share its name.
    auto found = captured_.find(name->name);
    // A captured value with no literal form gives nothing here; the lookup doesn't fall back to a
    // column of the same name.
    if (found != captured_.end()) return literal(found->second);
    return column(name->name);
  }
  if (const auto* ref = node.get<Node::Column>()) return column(ref->name);
  if (const auto* unary = node.get<Node::Unary>()) {
    if (unary->op != "+" && unary->op != "-") return std::nullopt;
    auto operand = translate(*unary->operand);
    if (!operand || unary->op == "+") return operand;
    // A spreadsheet's leading minus binds tighter than "^", so the operand's parentheses matter:
    // -(a^2) becomes -(($A2^2)) and not the square of -a.
    return Excel{"-(" + operand->text + ")"};
  }
  if (const auto* op = node.get<Node::Binary>()) return binary(*op);
  if (const auto* c = node.get<Node::Call>()) return call(*c);
  if (const auto* member = node.get<Node::Member>()) {
    // `x::DATE`, the one cast with a formula: the date part of a serial.
    if (member->name != "date" || member->raw_name != "DATE") return std::nullopt;
    auto operand = translate(*member->target);
    if (!operand) return std::nullopt;
    // INT drops the fraction of the serial, which is the time of day: 2.5 becomes 2.
    return Excel{"INT(" + operand->text + ")"};
  }
  return std::nullopt;
}

}  // namespace zelk::xlsx_writer
