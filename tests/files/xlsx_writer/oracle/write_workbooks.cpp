// Writes the workbooks that check_workbooks.py reads back with openpyxl and
// LibreOffice: one workbook per kind of rule, the number formats and cell
// kinds, dates around the spreadsheet epoch, and a sheet in which every
// translated predicate stands as a formula beside its expected truth.
//
// Usage: zelk_xlsx_fixtures OUTPUT_FOLDER
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/parser/parser.h"
#include "engine/values/value.h"
#include "files/xlsx_writer/save_xlsx.h"
#include "files/xlsx_writer/translator.h"

namespace {

using namespace zelk::values;
namespace fs = std::filesystem;

Value text(std::string_view t) { return Value::text(t); }
// The parse result is dereferenced unchecked, here and in the helpers below, so amounts must be
// well-formed decimal literals.
Value tons(std::string_view amount) { return Value::quantity(Quantity::make(*Decimal::parse(amount), Unit::tonnage())); }
Value money(std::string_view amount, std::string_view code) {
  return Value::quantity(Quantity::make(*Decimal::parse(amount), Unit{Unit::Kind::Money, CurrencyCode::of(code)}));
}
// Unlike money(), this passes no currency code.
Value dollars(std::string_view amount) {
  return Value::quantity(Quantity::make(*Decimal::parse(amount), Unit::currency()));
}
// from_ymd's result is dereferenced too: pass only days that exist in the calendar.
Value date(int32_t y, uint32_t m, uint32_t d) { return Value::date(*Date::from_ymd(y, m, d)); }
Type flat(std::string_view name) { return Type::flat(name); }
// For columns that may hold Value() beside values of the named type.
Type optional(std::string_view name) { return Type::union_of({Type::flat(name), Type::flat("blank")}); }

const Color kTomato = *Color::named("tomato");
const Color kGold = *Color::named("gold");
const Color kBlue = Color::from_hex("#1F77B4");

// The ten-row table of the rule workbooks: name, tons, status.
Table shipments() {
  // Row i weighs i * 30 + 0.5 tons, so "[tons] > 100t" is false up to row 3 (90.5) and true from
  // row 4 (120.5). "Cancelled" stands in rows 1 and 4.
  std::vector<Value> names, weights, states;
  const char* status[] = {"Open", "Cancelled", "Open", "Shipped", "Cancelled", "Open", "Open", "Shipped", "Open", "Open"};
  for (int i = 0; i < 10; ++i) {
    names.push_back(text(i % 3 == 0 ? "Steel bar " + std::to_string(i) : "Copper " + std::to_string(i)));
    weights.push_back(tons(std::to_string(i * 30) + ".5"));
    states.push_back(text(status[i]));
  }
  return Table::make({{"name", flat("text")}, {"tons", flat("tonnage")}, {"status", flat("text")}},
                     std::vector<std::vector<Value>>{names, weights, states});
}

using Predicate = std::function<bool(const RowMap&)>;

// Pairs a parsed source with a C++ predicate that should decide the same thing. Nothing here
// compares the two, so a change to one has to be made in the other. Names the source reads that
// are not columns get their values from captured.
Rule highlight(std::optional<std::string> column, std::string source, Predicate predicate, Color fill,
               std::map<std::string, Value> captured = {}) {
  auto origin = std::make_shared<const PredicateSource>(PredicateSource{zelk::syntax::parse(std::move(source)), std::move(captured)});
  return Rule{{}, std::move(column), Highlight{std::make_shared<const RowPredicate>(std::move(predicate)), origin, fill, std::nullopt}};
}

// Drops the unit. The fixture weights all end in .5, which a double holds exactly, so comparisons
// meet no rounding.
double number(const Value& v) { return v.as_quantity().value.to_f64(); }
// A missing column, a blank and a value that isn't text all give an empty view, so predicates can
// compare without checking first.
std::string_view cell_text(const RowMap& row, const char* name) {
  auto it = row.find(name);
  return it != row.end() && it->second.is_text() ? it->second.as_text() : std::string_view();
}

// Ends the whole run with status 1 at the first workbook that can't be saved; files written before
// it stay in the folder.
void save(const Table& table, const fs::path& path) {
  if (auto error = zelk::xlsx_writer::save_xlsx(table, path)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error->c_str());
    std::exit(1);
  }
}

// Replaces any rules the table had. The table is taken by value, so the caller's own copy keeps
// its rules.
Table with_rules(Table table, std::vector<Rule> rules) {
  table.rules.items = std::move(rules);
  return table;
}

void rule_workbooks(const fs::path& out) {
  const Predicate cancelled = [](const RowMap& row) { return cell_text(row, "status") == "Cancelled"; };
  const Predicate heavy = [](const RowMap& row) { return number(row.at("tons")) > 100; };
  save(with_rules(shipments(), {highlight("status", R"([status] == "Cancelled")", cancelled, kTomato)}),
       out / "highlight.xlsx");
  // No column is named: the fill isn't tied to a single cell of a matching row.
  save(with_rules(shipments(), {highlight(std::nullopt, "[tons] > 100t", heavy, kGold)}), out / "highlight_row.xlsx");
  // A user function has no formula: its rows are painted once.
  save(with_rules(shipments(), {highlight("name", "shout([name])", heavy, kGold)}), out / "user_function.xlsx");
  // The rule reads "status", which is "state" by the time the table is saved.
  Table renamed = with_rules(shipments(), {highlight("status", R"([status] == "Cancelled")", cancelled, kTomato)});
  // Schema and rules are renamed in separate steps, and both are needed. The C++ predicate still
  // looks up "status".
  renamed.schema[2].first = "state";
  renamed.rules = renamed.rules.renamed("status", "state");
  save(renamed, out / "renamed.xlsx");
  // Neither "nope" nor "gone" is in the schema. Since save() exits on an error, this also requires
  // that such rules don't make the save fail.
  save(with_rules(shipments(), {highlight("nope", "[tons] > 1t", heavy, kGold), Rule{{}, "gone", Bars{kBlue}}}),
       out / "missing.xlsx");
  save(with_rules(shipments(), {Rule{{}, "tons", Bars{kBlue}}}), out / "bars.xlsx");

  // Three integer columns: a rises from 0 to 9, b falls from 10 to 1, and c holds squares up to
  // 81. The squares are uneven, so their median (20.5) differs from the middle of their range
  // (40.5).
  std::vector<Value> a, b, c;
  for (int i = 0; i < 10; ++i) {
    a.push_back(Value::integer(i));
    b.push_back(Value::integer(10 - i));
    c.push_back(Value::integer(i * i));
  }
  Table numbers = Table::make({{"a", flat("int")}, {"b", flat("int")}, {"c", flat("int")}},
                              std::vector<std::vector<Value>>{a, b, c});
  // Excel's own colour scales take two or three colours, so this one has more than a single such
  // rule can hold; the scales on b and c fit.
  const std::vector<Color> four = {Color::white(), kGold, kTomato, Color::black()};
  save(with_rules(numbers, {Rule{{}, "a", Scale{four}},
                            Rule{{}, "b", Scale{{Color::white(), kTomato}}},
                            Rule{{}, "c", Scale{{Color::white(), kGold, kBlue}}}}),
       out / "scales.xlsx");

  // No rows at all, under one short header and one of 70 characters: the bars rule has no cells to
  // cover.
  Table empty = Table::make({{"a", flat("int")}, {std::string(70, 'w'), flat("text")}},
                            std::vector<std::vector<Value>>{{}, {}});
  save(with_rules(empty, {Rule{{}, "a", Bars{kBlue}}}), out / "empty.xlsx");
}

void format_workbook(const fs::path& out) {
  // 90 * 60 = 5,400 seconds in nanoseconds. The i128 operand comes first, so the whole product is
  // computed in 128 bits.
  Duration ninety{0, i128{90} * 60 * kNanosPerSecond, std::nullopt};
  // A month has no fixed number of seconds, so it is counted in its own field with the nanoseconds
  // left at 0.
  Duration month{1, 0, std::nullopt};
  // Each column brings exactly two cells; a new one must do the same to keep the rows even. Some
  // mix kinds on purpose: "usd" holds dollars (two minor digits) and Kuwaiti dinars (three), and
  // "dec" a decimal and an integer, so one format chosen per column would not suit both cells.
  std::vector<std::pair<SchemaEntry, std::vector<Value>>> columns = {
      {{"jpy", flat("currency")}, {money("1234", "JPY"), Value()}},
      {{"usd", flat("currency")}, {money("1234.5", "USD"), money("2", "KWD")}},
      {{"price", flat("currency")}, {dollars("3.5"), dollars("-2")}},
      {{"maybe", optional("currency")}, {dollars("1"), Value()}},
      {{"day", optional("date")}, {date(2024, 3, 5), Value()}},
      {{"paint", flat("color")}, {Value::color(kBlue), Value::color(Color::white())}},
      {{"long", flat("text")}, {text(std::string(80, 'x')), text("short")}},
      {{"span", flat("duration")}, {Value::duration(ninety), Value::duration(month)}},
      {{"pct", flat("percent")}, {Value::quantity(Quantity::make(*Decimal::parse("0.2"), Unit::percent())), Value()}},
      {{"when", flat("datetime")}, {Value::datetime(DateTime{*Date::from_ymd(2024, 1, 1), *Time::from_hms(12, 0, 0)}), Value()}},
      {{"at", flat("time")}, {Value::time(*Time::from_hms(6, 0, 0)), Value()}},
      {{"flag", flat("bool")}, {Value::boolean(true), Value::boolean(false)}},
      {{"dec", flat("decimal")}, {Value::decimal(*Decimal::parse("0.125")), Value::integer(-7)}},
      {{"blanks", flat("blank")}, {Value(), Value()}},
  };
  // Table::make takes the schema and the cells apart; filling both in one loop keeps their order
  // the same.
  std::vector<SchemaEntry> schema;
  std::vector<std::vector<Value>> cells;
  for (auto& [entry, values] : columns) {
    schema.push_back(entry);
    cells.push_back(values);
  }
  save(Table::make(schema, cells), out / "formats.xlsx");

  std::vector<Value> dates;
  // Excel's 1900 system numbers 1900-01-01 as 1 and 1900-02-28 as 59, but 1900-03-01 as 61,
  // because 60 goes to a 29 February that never existed. Its last day is 9999-12-31. The final
  // three dates lie outside that range.
  const int ymd[][3] = {{1899, 12, 31}, {1900, 1, 1},  {1900, 2, 28}, {1900, 3, 1},   {1970, 1, 1},
                        {2000, 2, 29},  {2024, 2, 29}, {2024, 12, 31}, {9999, 12, 31}, {1899, 12, 30},
                        {1, 1, 1},      {10000, 1, 1}};
  for (const auto& d : ymd) dates.push_back(date(d[0], static_cast<uint32_t>(d[1]), static_cast<uint32_t>(d[2])));
  save(Table::make({{"day", flat("date")}}, std::vector<std::vector<Value>>{dates}), out / "dates.xlsx");
}

// The translated predicates as formula cells, one helper column each, and
// what each should give per row in expected.tsv.
void formula_workbook(const fs::path& out) {
  const Table table = [] {
    Table t = shipments();
    // Needs ten values, one per row of the other columns. Row 2 becomes blank and row 8 a
    // lower-case "cancelled": Excel's "=" ignores case, while the C++ comparisons don't, so a
    // plain "=" would show up as a wrong answer.
    t.columns[2] = ColumnStore(std::vector<Value>{text("Open"), text("Cancelled"), Value(), text("Shipped"), text("Cancelled"),
                                                  text("Open"), text("Held"), text("Shipped"), text("cancelled"), text("Open")});
    return t;
  }();
  // The expected predicate is written by hand in C++ and doesn't go through the translator, so it
  // can disagree with the formula.
  struct Case {
    const char* source;
    std::map<std::string, Value> captured;
    Predicate expected;
  };
  auto name = [](const RowMap& r) { return std::string(cell_text(r, "name")); };
  // A blank status becomes "", so row 2 counts as different from "Open" and has length 0.
  auto status = [](const RowMap& r) { return std::string(cell_text(r, "status")); };
  // Each case should be true for some rows and false for others. In the last, 60.5 tons gives 120
  // < 128 and 90.5 gives 180, so only rows 0 to 2 hold; its predicate leaves out abs because no
  // weight is negative.
  const Case cases[] = {
      {"[tons] > 100t", {}, [](const RowMap& r) { return number(r.at("tons")) > 100; }},
      {R"([status] == "Cancelled")", {}, [=](const RowMap& r) { return status(r) == "Cancelled"; }},
      {R"([status] != "Open")", {}, [=](const RowMap& r) { return status(r) != "Open"; }},
      {"[tons] >= limit and not(isblank([status]))", {{"limit", Value::integer(100)}},
       [=](const RowMap& r) { return number(r.at("tons")) >= 100 && !r.at("status").is_blank() && status(r) != ""; }},
      {R"(contains([name], "bar"))", {}, [=](const RowMap& r) { return name(r).find("bar") != std::string::npos; }},
      {R"(starts_with([name], "Cop"))", {}, [=](const RowMap& r) { return name(r).rfind("Cop", 0) == 0; }},
      {R"(ends_with([name], "3"))", {}, [=](const RowMap& r) { return name(r).ends_with("3"); }},
      {R"(len([status]) > 4 or [tons] < 10t)", {}, [=](const RowMap& r) { return status(r).size() > 4 || number(r.at("tons")) < 10; }},
      {R"(upper([status]) == "CANCELLED")", {}, [=](const RowMap& r) {
         std::string s = status(r);
         // toupper is undefined for negative values other than EOF, hence the cast to unsigned
         // char.
         for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return s == "CANCELLED";
       }},
      {"abs(-[tons]) * 2 - 1 < 2 ^ 7", {}, [](const RowMap& r) { return number(r.at("tons")) * 2 - 1 < 128; }},
  };
  const fs::path book_path = out / "formulas.xlsx";
  // Written with libxlsxwriter directly, because the formulas must be cells of the sheet and not
  // rules of a table.
  lxw_workbook* book = workbook_new(book_path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  std::ofstream expected(out / "formulas_expected.tsv");
  // Finds references to sheet row 2, the first data row. A text literal in a case must not look
  // like one, or it would be rewritten too.
  const std::regex reference(R"(\$([A-Z]+)2)");
  const size_t rows = table.row_count();
  for (size_t j = 0; j < std::size(cases); ++j) {
    // Built anew for each case, since the captured values differ.
    const zelk::xlsx_writer::Translator translator(table.schema, cases[j].captured);
    auto excel = translator.translate(*zelk::syntax::parse(cases[j].source));
    // Every case here has to be translatable. Leaving at this point also means the workbook is
    // never written, as that happens on closing.
    if (!excel) {
      std::fprintf(stderr, "no formula for %s\n", cases[j].source);
      std::exit(1);
    }
    expected << cases[j].source;
    for (size_t r = 0; r < rows; ++r) {
      RowMap row;
      // Turns the column-wise table into the name-to-value row the predicates take.
      for (size_t k = 0; k < table.schema.size(); ++k) row[table.schema[k].first] = table.columns[k][r];
      // "$C2" -> "$C<row>": the letters kept, the reference row moved.
      std::string at_row;
      std::sregex_iterator it(excel->text.begin(), excel->text.end(), reference), end;
      // Index of the first character not yet copied. With "$B2>100" and r = 3, the match moves it
      // to 3, "$B5" is appended, and the tail ">100" follows after the loop.
      size_t copied = 0;
      for (; it != end; ++it) {
        at_row += excel->text.substr(copied, static_cast<size_t>(it->position()) - copied);
        at_row += "$" + (*it)[1].str() + std::to_string(r + 2);
        copied = static_cast<size_t>(it->position() + it->length());
      }
      at_row += excel->text.substr(copied);
      // The library counts rows from 0, so r + 1 here is the sheet's row r + 2 used in the
      // references. Cases start in column D, after the three data columns. The library calculates
      // nothing: the reader must recalculate to get the results.
      worksheet_write_formula(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(3 + j), ("=" + at_row).c_str(), nullptr);
      expected << '\t' << (cases[j].expected(row) ? "TRUE" : "FALSE");
    }
    expected << '\n';
  }
  // Columns must stand in schema order, as the translator got that schema to form its references.
  // Coming after the formulas does no harm: cells are held until the workbook is closed.
  for (size_t k = 0; k < table.schema.size(); ++k) {
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(k), table.schema[k].first.c_str(), nullptr);
    for (size_t r = 0; r < rows; ++r) {
      const Value& v = table.columns[k][r];
      const auto row = static_cast<lxw_row_t>(r + 1);
      const auto col = static_cast<lxw_col_t>(k);
      // A blank matches neither test and writes nothing, so its cell is truly empty for isblank.
      if (v.is_text()) worksheet_write_string(sheet, row, col, std::string(v.as_text()).c_str(), nullptr);
      if (v.is(Kind::Quantity)) worksheet_write_number(sheet, row, col, number(v), nullptr);
    }
  }
  workbook_close(book);
}

}  // namespace

// Texts the workbook spells in part as "_xHHHH_" (controls, NUL, the
// noncharacters), most beside an underscore that spelling would make
// part of one, in one column, and what each must read back as, as JSON.
void text_workbook(const fs::path& out) {
  // For example, "_x0041" followed by a control spelled "_x0001_" would contain "_x0041_", which
  // reads back as "A". The NUL text gives its length, 7, since a plain literal would end at the
  // NUL; "\x1F" and "b" are split so that the b isn't taken as a hex digit.
  const std::vector<std::string> texts = {
      std::string("_x0041\x01"), std::string("_x0041\rz"), std::string("_x0041\0", 7), "_x0041\uFFFE",
      "_x0041\uFFFF", "a_x00e9\x1F" "b", "_x0041__x0042_", "_x0041_ _x005F_ _X0041_ _x12", "tab\tline\nend"};
  std::vector<Value> cells;
  std::string expected = "[";
  for (const std::string& t : texts) {
    cells.push_back(text(t));
    if (expected.size() > 1) expected += ", ";
    expected += '"';
    for (char c : t) {
      // Without the cast, bytes of UTF-8 sequences would be negative where char is signed, and be
      // escaped one by one as controls.
      if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        expected += escaped;
      } else {
        expected += c;
      }
    }
    expected += '"';
  }
  // The temporary stream is flushed and closed at the end of this statement.
  std::ofstream(out / "texts_expected.json") << expected << "]\n";
  save(Table::make({{"text", flat("text")}}, std::vector<std::vector<Value>>{std::move(cells)}), out / "texts.xlsx");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    // Status 2 is for wrong usage; a workbook that fails gives 1.
    return 2;
  }
  const fs::path out = argv[1];
  // Must come first: the streams and workbooks opened below don't create folders. A folder that
  // already exists is no error.
  fs::create_directories(out);
  // The four writers use different file names and read nothing from each other, so their order is
  // free.
  rule_workbooks(out);
  format_workbook(out);
  formula_workbook(out);
  text_workbook(out);
  return 0;
}
