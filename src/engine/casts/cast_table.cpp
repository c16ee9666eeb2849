// The rows of the cast table and its one-time build.
#include "engine/casts/cast_table.h"

#include <functional>
#include <vector>

#include "engine/casts/text_converters.h"

namespace zelk::ops {

using values::DurationUnit;
using values::Kind;
using values::Unit;

// Maps a pair of names, source and target, to the rule that converts between them: the type of the
// result and the function that makes it. cast_rows lists the conversions, build_cast_table passes
// them in that order through register_cast to insert, and a later row for the same pair takes the
// place of an earlier one. cast_rules runs that build on its first call and hands out the same
// constant table from then on, where find answers lookups.
size_t CastTable::Hash::operator()(KeyView k) const {
  const size_t a = std::hash<std::string_view>{}(k.source);
  const size_t b = std::hash<std::string_view>{}(k.target);
  // The first hash is shifted into the mix so that the order of the names counts. A plain XOR
  // would give int to text and text to int the same hash, and would turn each pair of equal names,
  // such as date to date, into 0.
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// Answers only for a pair that has a row of its own and never chains conversions: date to decimal
// gives nullptr, although other rows lead from date to int and from int to decimal. The pointer
// leads to the rule held in the table, not to a copy, so it must not outlive the table.
const CastRule* CastTable::find(std::string_view source, std::string_view target) const {
  const auto it = rows_.find(KeyView{source, target});
  return it == rows_.end() ? nullptr : &it->second;
}

void CastTable::insert(std::string_view source, std::string_view target, CastRule rule) {
  // The key owns copies of both names, so the caller's views need to last only for this call.
  // Assigning over an existing row is what lets the second duration to duration row win; a plain
  // insert would keep the identity row.
  rows_.insert_or_assign(Key{std::string(source), std::string(target)}, std::move(rule));
}

// The result is named apart from the target because the two can differ: date to month yields an
// int. The converter is moved behind a shared pointer to const, so copies of a rule share one
// converter that can't be replaced through them.
void register_cast(CastTable& table, std::string_view source, std::string_view target, std::string_view result,
                   ConvertFn converter) {
  table.insert(source, target,
               CastRule{values::Type::flat(result), std::make_shared<const ConvertFn>(std::move(converter))});
}

namespace {

// One line of the list before it is registered. The names are views that own nothing, which holds
// here because the rows are written with string literals, and those last for the whole program.
struct CastRow {
  std::string_view source;
  std::string_view target;
  std::string_view result;
  ConvertFn converter;
};

// Every conversion, in registration order. ("duration", "duration") comes
// twice: the unit-clearing row replaces the identity row just before it.
std::vector<CastRow> cast_rows() {
  using P = CalendarPart;
  using U = DurationUnit;
  // A target can be a part or a unit rather than a type: date to year gives an int, and duration
  // to hour gives a duration again. Each direction needs its own row, so int converts to currency
  // while currency has no row to int. Each source listed has a row to text, but not each has one
  // to itself: char to char, for one, finds nothing. A new source needs these rows written out, as
  // no default is filled in elsewhere in the build.
  return {
      // date
      {"date", "year", "int", date_part(P::Year)},
      {"date", "month", "int", date_part(P::Month)},
      {"date", "day", "int", date_part(P::Day)},
      {"date", "monthname", "text", date_part(P::MonthName)},
      {"date", "dayname", "text", date_part(P::DayName)},
      {"date", "weekday", "int", date_part(P::Weekday)},
      {"date", "week", "int", date_part(P::Week)},
      {"date", "datetime", "datetime", date_to_datetime},
      {"date", "date", "date", identity(Kind::Date, "date")},
      {"date", "text", "text", display_text},
      // datetime
      {"datetime", "year", "int", datetime_part(P::Year)},
      {"datetime", "month", "int", datetime_part(P::Month)},
      {"datetime", "day", "int", datetime_part(P::Day)},
      {"datetime", "hour", "int", datetime_part(P::Hour)},
      {"datetime", "minute", "int", datetime_part(P::Minute)},
      {"datetime", "second", "int", datetime_part(P::Second)},
      {"datetime", "date", "date", datetime_date},
      {"datetime", "time", "time", datetime_time},
      {"datetime", "datetime", "datetime", identity(Kind::DateTime, "datetime")},
      {"datetime", "text", "text", display_text},
      // time
      {"time", "hour", "int", time_part(P::Hour)},
      {"time", "minute", "int", time_part(P::Minute)},
      {"time", "second", "int", time_part(P::Second)},
      {"time", "duration", "duration", time_to_duration},
      {"time", "time", "time", identity(Kind::Time, "time")},
      {"time", "text", "text", display_text},
      // duration
      {"duration", "nanosecond", "duration", duration_reunit(U::Nanosecond)},
      {"duration", "microsecond", "duration", duration_reunit(U::Microsecond)},
      {"duration", "millisecond", "duration", duration_reunit(U::Millisecond)},
      {"duration", "second", "duration", duration_reunit(U::Second)},
      {"duration", "minute", "duration", duration_reunit(U::Minute)},
      {"duration", "hour", "duration", duration_reunit(U::Hour)},
      {"duration", "day", "duration", duration_reunit(U::Day)},
      {"duration", "week", "duration", duration_reunit(U::Week)},
      {"duration", "month", "duration", duration_reunit(U::Month)},
      {"duration", "year", "duration", duration_reunit(U::Year)},
      {"duration", "duration", "duration", identity(Kind::Duration, "duration")},
      {"duration", "duration", "duration", duration_clear_unit},
      {"duration", "decimal", "decimal", duration_to_decimal},
      {"duration", "int", "int", duration_to_int},
      {"duration", "text", "text", display_text},
      // int
      {"int", "fraction", "fraction", int_to_fraction},
      {"int", "decimal", "decimal", int_to_decimal},
      {"int", "currency", "currency", int_to_quantity(Unit::currency())},
      {"int", "tonnage", "tonnage", int_to_quantity(Unit::tonnage())},
      {"int", "percent", "percent", int_to_percent},
      {"int", "char", "char", int_to_char},
      {"int", "int", "int", int_identity},
      {"int", "text", "text", display_text},
      // decimal
      {"decimal", "fraction", "fraction", decimal_to_fraction},
      {"decimal", "int", "int", decimal_to_int},
      {"decimal", "currency", "currency", decimal_to_quantity(Unit::currency())},
      {"decimal", "tonnage", "tonnage", decimal_to_quantity(Unit::tonnage())},
      {"decimal", "percent", "percent", decimal_to_percent},
      {"decimal", "decimal", "decimal", decimal_identity},
      {"decimal", "text", "text", display_text},
      // fraction
      {"fraction", "decimal", "decimal", fraction_to_decimal},
      {"fraction", "int", "int", fraction_to_int},
      {"fraction", "fraction", "fraction", identity(Kind::Fraction, "fraction")},
      {"fraction", "text", "text", display_text},
      // quantities
      {"currency", "decimal", "decimal", quantity_amount},
      {"currency", "text", "text", display_text},
      {"tonnage", "decimal", "decimal", quantity_amount},
      {"tonnage", "text", "text", display_text},
      {"percent", "decimal", "decimal", percent_fraction},
      {"percent", "text", "text", display_text},
      // text
      {"text", "text", "text", identity(Kind::Text, "text")},
      {"text", "int", "int", text_to_int},
      {"text", "decimal", "decimal", text_to_decimal},
      {"text", "boolean", "boolean", text_to_boolean},
      {"text", "date", "date", text_to_date},
      {"text", "datetime", "datetime", text_to_datetime},
      {"text", "time", "time", text_to_time},
      {"text", "char", "char", text_to_char},
      {"text", "bitstring", "bitstring", text_to_bitstring},
      {"text", "blob", "blob", text_to_blob},
      {"text", "color", "color", text_to_color},
      {"text", "currency", "currency", text_to_currency},
      {"text", "container", "container", text_to_container},
      // other sources
      {"bitstring", "bitstring", "bitstring", identity(Kind::Bitstring, "bitstring")},
      {"bitstring", "text", "text", bitstring_to_text},
      {"color", "color", "color", identity(Kind::Color, "color")},
      {"color", "text", "text", display_text},
      {"blob", "blob", "blob", identity(Kind::Blob, "blob")},
      {"blob", "text", "text", blob_to_text},
      {"char", "int", "int", char_to_int},
      {"char", "text", "text", display_text},
      {"container", "text", "text", container_to_text},
      {"boolean", "text", "text", display_text},
      {"complex", "text", "text", display_text},
      {"blank", "text", "text", display_text},
  };
}

CastTable build_cast_table() {
  CastTable table;
  // The list is a temporary that the loop keeps alive until it ends, so the converters can be
  // moved out of its rows instead of copied. Rows must be registered in list order, since for a
  // repeated pair the last one stays.
  for (CastRow& row : cast_rows()) register_cast(table, row.source, row.target, row.result, std::move(row.converter));
  return table;
}

}  // namespace

const CastTable& cast_rules() {
  // A local static is built by the first caller while other threads arriving meanwhile wait for
  // it, so none sees a half-filled table. If the build throws, the next call tries again. Once
  // built the table is const, so rules found in it stay put until static objects are destroyed at
  // program exit.
  static const CastTable table = build_cast_table();
  return table;
}

}  // namespace zelk::ops
