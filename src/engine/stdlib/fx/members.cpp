// The fx module's member table (convert, rate, code), their checks and
// bodies, and the readers of their currency and code arguments.
#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/fx/fx.h"
#include "engine/stdlib/native_member.h"
#include "engine/values/currency.h"
#include "engine/values/unicode.h"

namespace zelk::stdlib::fx {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Kind;
using values::Rounding;
using values::throw_error;
using values::Type;
using values::Unit;
using values::Value;

namespace {

using Types = std::vector<Type>;

// Compares the type by name alone, so an int or a decimal is refused where "currency" is asked
// for.
bool plain(const Type& type, std::string_view name) { return Param::exact(name).accepts(type); }

// A fourth argument, when given, is a date.
bool optional_date(const Types& args) { return args.size() < 4 || plain(args[3], "date"); }

// Reads a[0] to a[2] with no size test, so it relies on the least count of 3 in kRows being
// enforced first.
bool convert_check(const Types& a) {
  return plain(a[0], "currency") && plain(a[1], "text") && is_rates_table(a[2]) && optional_date(a);
}
bool rate_check(const Types& a) {
  return plain(a[0], "text") && plain(a[1], "text") && is_rates_table(a[2]) && optional_date(a);
}
bool code_check(const Types& a) { return plain(a[0], "currency"); }

// An empty result turns off the date filter in pair_map, so the newest rows count whatever their
// date.
std::optional<values::Date> on_date(const std::vector<Value>& args) {
  if (args.size() > 3 && args[3].is(Kind::Date)) return args[3].as_date();
  return std::nullopt;
}

Value convert(std::vector<Value>& args) {
  const Amount amount = amount_code(args[0]);
  const std::string to = code_arg(args[1]);
  // With a single EUR to USD row of 1.25, 100 USD into EUR finds only the inverse row: 1 / 1.25 =
  // 0.8, giving 80 EUR.
  const Decimal rate = rate_between(amount.code, to, args[2], on_date(args));
  const std::optional<Decimal> converted = amount.amount.checked_mul(rate);
  if (!converted) throw ExpressionError::overflow();
  // The target currency's minor units round it, half away from zero.
  return Value::quantity(values::Quantity::make(*converted, Unit::money(values::CurrencyCode::of(to))));
}

// Unlike convert, which multiplies by the unrounded rate, this rounds to 10 places: 1/3 gives
// 0.3333333333, and a rate of 0.00000000004 gives 0.
Value rate(std::vector<Value>& args) {
  const std::string from = code_arg(args[0]);
  const std::string to = code_arg(args[1]);
  const Decimal r = rate_between(from, to, args[2], on_date(args));
  // Rounding to places only drops digits: it cannot leave the range.
  return Value::decimal(r.round_dp(10, Rounding::HalfEven)->normalize());
}

Value code(std::vector<Value>& args) { return Value::text(amount_code(args[0]).code); }

// The signature text is quoted when a check refuses, so change it together with the counts and the
// check beside it.
constexpr AcceptsRow kRows[] = {
    {"convert", 3, 4, "(amount: currency, to: text, rates: table{date, base, quote, rate}[, on: date])",
     convert_check, "currency", convert},
    {"rate", 3, 4, "(from: text, to: text, rates: table{date, base, quote, rate}[, on: date])", rate_check,
     "decimal", rate},
    {"code", 1, 1, "(amount: currency)", code_check, "text", code},
};

}  // namespace

Amount amount_code(const Value& value) {
  if (value.is(Kind::Quantity)) {
    const values::Quantity& q = value.as_quantity();
    // This unit carries no code of its own, while Money below does.
    if (q.unit.kind == Unit::Kind::Currency) return {q.value, "USD"};
    if (q.unit.kind == Unit::Kind::Money) return {q.value, q.unit.code.text()};
  }
  throw_error(ErrorCategory::Value, "fx needs a currency amount.");
}

std::string code_arg(const Value& value) {
  // A value that isn't text becomes an empty code, which the length test below refuses.
  const std::string_view text = value.is_text() ? value.as_text() : std::string_view();
  // pair_map normalizes the table's cells the same way, and pairs are matched byte for byte, so
  // the two must stay alike: " eur " finds a row written "EUR".
  std::string code = values::unicode::to_upper(values::unicode::trim_white_space(text));
  if (code.size() == 3 && values::find_currency(code)) return code;
  throw_error(ErrorCategory::Value, fmt::format("{} isn't an ISO 4217 currency code.", values::debug_quoted(code)));
}

Members members() { return checked_members("fx", SpecName::Qualified, kRows); }

}  // namespace zelk::stdlib::fx
