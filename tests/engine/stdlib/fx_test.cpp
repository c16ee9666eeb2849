// The fx routines where scripts cannot reach them: rates tables whose type
// a script could not write, cells of the wrong kind, and the argument readers.
#include "engine/stdlib/fx/fx.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/error/error.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::fx {
namespace {

using values::Date;
using values::Decimal;
using values::ExpressionError;
using values::Type;
using values::TypeParam;
using values::Value;

// Builds a table type from label and type pairs, kept in the order given. Repeated labels stay in,
// which the cases with two rate or two date columns rely on.
Type table_type(std::vector<std::pair<std::string, Type>> columns) {
  std::vector<TypeParam> fields;
  for (auto& [name, type] : columns) fields.emplace_back(name, type);
  return Type::make("table", std::move(fields));
}

TEST(FxRatesTable, FirstMatchingLabelAndTypeNamesOnly) {
  const Type date = Type::flat("date"), text = Type::flat("text"), decimal = Type::flat("decimal");
  struct Row {
    const char* what;
    Type type;
    bool passes;
  };
  // A label is matched without regard to case, and the first match decides. With {"rate", text}
  // before {"Rate", decimal} the table fails although the second column would fit, while a text
  // column DATE after a proper date column does no harm. Of a column's type only the name counts:
  // the flagged date passes, the union with blank does not.
  const Row rows[] = {
      {"the four columns", table_type({{"date", date}, {"base", text}, {"quote", text}, {"rate", decimal}}), true},
      {"an int rate", table_type({{"date", date}, {"base", text}, {"quote", text}, {"rate", Type::flat("int")}}),
       true},
      {"labels in any case, other columns around",
       table_type({{"x", text}, {"Date", date}, {"BASE", text}, {"Quote", text}, {"rATE", decimal}}), true},
      {"the first rate column decides",
       table_type({{"date", date}, {"base", text}, {"quote", text}, {"rate", text}, {"Rate", decimal}}), false},
      {"the first date column decides",
       table_type({{"date", date}, {"base", text}, {"quote", text}, {"rate", decimal}, {"DATE", text}}), true},
      {"an error-flagged date still has the name date",
       table_type({{"date", Type::make("date", std::nullopt, true)}, {"base", text}, {"quote", text}, {"rate", decimal}}),
       true},
      {"an optional date is a union",
       table_type({{"date", Type::union_of({date, Type()})}, {"base", text}, {"quote", text}, {"rate", decimal}}),
       false},
      {"no quote column", table_type({{"date", date}, {"base", text}, {"rate", decimal}}), false},
      {"not a table", Type::array_of(date), false},
  };
  for (const Row& row : rows) {
    // The check below is one line shared by all cases, so the trace is what tells which case
    // failed.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(is_rates_table(row.type), row.passes);
  }
}

// A date in January 2024. The day must exist, 1 to 31, because the result of from_ymd is
// dereferenced without a test.
Value day(int d) { return Value::date(*Date::from_ymd(2024, 1, d)); }
Value dec(std::string_view text) { return Value::decimal(*Decimal::parse(text)); }

// A table built without the checks a script's table() makes, so its cells
// may be of any kind.
Value rates(std::vector<std::vector<Value>> rows) {
  // A table is stored by column, so the rows are turned on their side. The four columns exist even
  // when there are no rows, which makes rates({}) an empty table that still has the right shape.
  std::vector<std::vector<Value>> columns(4);
  // Cells are taken by position, so a row needs at least four, in the order date, base, quote,
  // rate.
  for (auto& row : rows)
    for (size_t c = 0; c < 4; ++c) columns[c].push_back(row[c]);
  // The schema names the right types whatever the cells hold. The table therefore passes the shape
  // check, and the odd cells get as far as the search through the rows.
  std::vector<values::SchemaEntry> schema = {
      {"date", Type::flat("date")}, {"base", Type::flat("text")}, {"quote", Type::flat("text")},
      {"rate", Type::flat("decimal")}};
  return Value::table(values::Table::make(std::move(schema), std::move(columns)));
}

// Gives the message of the ExpressionError that f throws. When f throws nothing the text "no
// error" comes back, so the comparison in the test fails with a readable difference. Exceptions of
// other types pass through.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ExpressionError& e) {
    return e.message;
  }
  return "no error";
}

TEST(FxRateBetween, RowsOfTheWrongKindAreSkipped) {
  // Each of the first four rows has one cell of the wrong kind, each in a different column: a text
  // rate, a blank date, an int base, a blank quote. Every row has its own rate, so a row accepted
  // by mistake shows in the result. Only the last row counts, since an int rate is a number too.
  const Value table = rates({
      {day(5), Value::text("EUR"), Value::text("USD"), Value::text("9")},
      {Value(), Value::text("EUR"), Value::text("USD"), dec("8")},
      {day(6), Value::integer(1), Value::text("USD"), dec("7")},
      {day(7), Value::text("EUR"), Value(), dec("6")},
      {day(1), Value::text("EUR"), Value::text("USD"), Value::integer(2)},
  });
  EXPECT_EQ(rate_between("EUR", "USD", table, std::nullopt), Decimal::from_i64(2));
  // The table holds no row from USD to EUR, so the answer is the inverse of the EUR to USD rate: 1
  // / 2 = 0.5. The day asked for is the row's own date, which still counts.
  EXPECT_EQ(rate_between("USD", "EUR", table, day(1).as_date()).to_string(), "0.5");
}

TEST(FxRateBetween, TheTableIsCheckedBeforeAnythingElse) {
  // One message serves both for a value that is no table and for a table that lacks a column.
  const std::string shape =
      "fx needs a rates table with columns date: date, base: text, quote: text, rate: decimal.";
  // USD to USD needs no rate, so an error here proves that the table is checked before the equal
  // codes are noticed.
  EXPECT_EQ(message_of([] { rate_between("USD", "USD", Value::integer(1), std::nullopt); }), shape);
  const Value no_rate = Value::table(values::Table::make(
      {{"date", Type::flat("date")}, {"base", Type::flat("text")}, {"quote", Type::flat("text")}},
      std::vector<std::vector<Value>>{{}, {}, {}}));
  EXPECT_EQ(message_of([&] { rate_between("USD", "USD", no_rate, std::nullopt); }), shape);
  // The same currency needs no row.
  EXPECT_EQ(rate_between("USD", "USD", rates({}), std::nullopt), Decimal::one());
}

TEST(FxArguments, AmountsAndCodes) {
  // A currency unit made without a code reads as USD.
  EXPECT_EQ(amount_code(Value::quantity(values::Quantity::make(*Decimal::parse("4.5"), values::Unit::currency()))).code,
            "USD");
  const values::Unit odd = values::Unit::money(values::CurrencyCode{{0xff, 'A', 'B'}});
  EXPECT_EQ(amount_code(Value::quantity(values::Quantity::make(Decimal::one(), odd))).code, "???");
  EXPECT_EQ(message_of([] { amount_code(Value::quantity(values::Quantity::make(Decimal::one(), values::Unit::percent()))); }),
            "fx needs a currency amount.");

  EXPECT_EQ(code_arg(Value::text("\u00a0chf\t")), "CHF");  // Unicode white space is trimmed
  // An int is not turned into text first, so the message quotes nothing where one might expect the
  // 3.
  EXPECT_EQ(message_of([] { code_arg(Value::integer(3)); }), "\"\" isn't an ISO 4217 currency code.");
  // Three capital letters are not enough; the code has to be a known one.
  EXPECT_EQ(message_of([] { code_arg(Value::text("XBT")); }), "\"XBT\" isn't an ISO 4217 currency code.");
  // Full upper-casing may lengthen a text past three bytes.
  EXPECT_EQ(message_of([] { code_arg(Value::text("e\u00dfr")); }), "\"ESSR\" isn't an ISO 4217 currency code.");
}

}  // namespace
}  // namespace zelk::stdlib::fx
