// Highlight predicates as formulas: the cases of each node kind, operands
// that yield text, captured names, and the column letters and number texts.
#include "files/xlsx_writer/translator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/parser/parser.h"

namespace zelk::xlsx_writer {
namespace {

using syntax::Node;
using syntax::NodePtr;
using values::Type;
using values::Value;

// The order of the entries fixes the letters the tests expect: name is $A2, tons is $B2 and status
// is $C2, so reordering or inserting an entry breaks the formulas below. Status may be text or
// blank, and the cases still compare it as text.
const std::vector<values::SchemaEntry>& schema() {
  static const std::vector<values::SchemaEntry> columns = {
      {"name", Type::flat("text")},
      {"tons", Type::flat("tonnage")},
      {"status", Type::union_of({Type::flat("text"), Type::flat("blank")})},
  };
  return columns;
}

// Keeps only the formula text of a result. An empty optional means the translator found no formula
// for the node, which the tests treat as an ordinary outcome rather than an error.
std::optional<std::string> translated(const Node& node, const std::map<std::string, Value>& captured = {}) {
  const Translator translator(schema(), captured);
  auto excel = translator.translate(node);
  if (!excel) return std::nullopt;
  return excel->text;
}

// Parses first and then goes through the overload above, so even a predicate expected to give no
// formula has to parse. The parsed tree is a temporary that lives until the call returns, which is
// long enough for the reference passed on.
std::optional<std::string> translated(std::string source, const std::map<std::string, Value>& captured = {}) {
  return translated(*syntax::parse(std::move(source)), captured);
}

TEST(Translator, ParsedPredicates) {
  struct Case {
    const char* predicate;
    std::optional<std::string> formula;
  };
  // Text equality is expected as EXACT because Excel's = ignores case, while numbers keep = and
  // <>. Spans and date-times become day counts: 36h is 36 / 24 = 1.5, and noon on 2024-01-01 is
  // day 45292 plus 0.5. A month has no fixed number of days, so 1mo gives nothing.
  const Case cases[] = {
      {"[tons] > 100t", "($B2>100)"},
      {R"([status] == "Cancelled")", R"(EXACT($C2,"Cancelled"))"},
      {R"([status] != "Open")", R"(NOT(EXACT($C2,"Open")))"},
      {"[tons] != 2.5", "($B2<>2.5)"},
      {R"(contains([name], "steel"))", R"(ISNUMBER(FIND("steel",$A2)))"},
      {R"(starts_with([name], "st"))", R"(EXACT(LEFT($A2,LEN("st")),"st"))"},
      {R"(ends_with([name], "el"))", R"(EXACT(RIGHT($A2,LEN("el")),"el"))"},
      {R"([tons] > 1 or [name] == "x")", R"(OR(($B2>1),EXACT($A2,"x")))"},
      {"-[tons] < +[tons]", "(-($B2)<$B2)"},
      {"[tons] * 2 + [tons] / 4 - 1 >= [tons] ^ 2", "(((($B2*2)+($B2/4))-1)>=($B2^2))"},
      {"abs([tons]) > 0.1", "(ABS($B2)>0.1)"},
      {"len([status]) > 3", "(LEN($C2)>3)"},
      {R"(upper([name]) == "A")", R"(EXACT(UPPER($A2),"A"))"},
      {R"(lower([name]) == "a")", R"(EXACT(LOWER($A2),"a"))"},
      {"TONS > 1", "($B2>1)"},
      {"weight > 1", std::nullopt},
      {"[weight] > 1", std::nullopt},
      {R"([tons] + "x" > 1)", std::nullopt},
      {"len([tons]) > 1", std::nullopt},
      {"[tons] > 12:00:00", std::nullopt},
      {"[tons] % 2 == 0", std::nullopt},
      {"shout([name])", std::nullopt},
      {"not(1 == 1, 2 == 2)", std::nullopt},
      {"[tons] > 1 and [tons] < 1e20", "AND(($B2>1),($B2<100000000000000000000))"},
      {"[name]::DATE == 2024-03-05", "(INT($A2)=DATE(2024,3,5))"},
      {"[tons] > 0.000001", "($B2>0.000001)"},
      {"[tons] == true", "($B2=TRUE)"},
      {"[tons] < 1d", "($B2<1)"},
      {"[tons] < 36h", "($B2<1.5)"},
      {"[tons] < 1mo", std::nullopt},
      {"[tons] < 2024-01-01 12:00:00", "($B2<45292.5)"},
      {"if [tons] > 1 then true else false", std::nullopt},
  };
  for (const Case& c : cases) {
    // The predicate is streamed so that a failure names the row of the table it came from.
    EXPECT_EQ(translated(c.predicate), c.formula) << c.predicate;
  }
}

TEST(Translator, CapturedNamesWinOverColumns) {
  const std::map<std::string, Value> captured = {{"limit", Value::integer(5)}, {"tons", Value::integer(7)}};
  // Tons is captured as 7 here, yet the bracketed [tons] still reads the column $B2. Only the bare
  // name in the next check takes the captured value and becomes 7.
  EXPECT_EQ(translated(R"([tons] >= limit and not(isblank([status])))", captured), R"(AND(($B2>=5),NOT(($C2=""))))");
  EXPECT_EQ(translated("tons > 1", captured), "(7>1)");
  // A captured value without a formula spelling makes the whole node nothing.
  const std::map<std::string, Value> fraction = {{"f", Value::fraction(values::Fraction{1, 3})}};
  EXPECT_EQ(translated("[tons] > f", fraction), std::nullopt);
}

TEST(Translator, NodesTheParserDoesNotWrite) {
  // These helpers build trees by hand, so a test can reach operators and operand mixes without
  // going through the parser.
  auto lit = [](Value v) { return syntax::make_node(Node::Literal{std::move(v), 0}); };
  auto col = [](std::string name) { return syntax::make_node(Node::Column{std::move(name), 0}); };
  auto op = [](std::string o, NodePtr l, NodePtr r) {
    return syntax::make_node(Node::Binary{std::move(o), std::move(l), std::move(r), 0});
  };
  EXPECT_EQ(translated(*op("&", col("status"), lit(Value::text("x")))), R"(($C2&"x"))");
  // Joining two tonnage columns gives nothing, while text joined with tonnage in the next check is
  // accepted. That joined result counts as text in turn, so its comparison uses EXACT.
  EXPECT_EQ(translated(*op("&", col("tons"), col("tons"))), std::nullopt);
  EXPECT_EQ(translated(*op("=", op("&", col("name"), col("tons")), lit(Value::text("a1")))),
            R"(EXACT(($A2&$B2),"a1"))");
  // A quote inside an Excel string is written twice, so the two around hi become four.
  EXPECT_EQ(translated(*lit(Value::text(R"(say "hi")"))), R"("say ""hi""")");
  // A blank literal is spelled as the empty string and makes the comparison a text one, even
  // against a numeric column.
  EXPECT_EQ(translated(*op("=", col("tons"), lit(Value::blank()))), R"(EXACT($B2,""))");
  // Excel's AND and OR need at least one argument, so a call with none must give no formula.
  EXPECT_EQ(translated(*syntax::make_node(syntax::Call{"and", {}, 0})), std::nullopt);
  EXPECT_EQ(translated(*syntax::make_node(syntax::Call{"or", {}, 0})), std::nullopt);
}

TEST(Translator, ColumnLetters) {
  // The letters count in base 26 without a zero digit, so the cases sit on the carries: 25 is Z
  // and 26 is AA, and after 26 + 26 * 26 = 702 names index 702 starts the three-letter ones.
  const std::pair<size_t, const char*> cases[] = {{0, "A"},   {25, "Z"},   {26, "AA"},   {27, "AB"},
                                                  {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (auto [index, letters] : cases) EXPECT_EQ(column_letters(index), letters) << index;
  std::vector<values::SchemaEntry> wide;
  // Names run from c0 to c26, so the last has index 26, the first with two letters. It is looked
  // up as C26 to show that case does not matter.
  for (int i = 0; i < 27; ++i) wide.emplace_back("c" + std::to_string(i), Type::flat("int"));
  const std::map<std::string, Value> none;
  EXPECT_EQ(Translator(wide, none).column("C26")->text, "$AA2");
}

TEST(Translator, NumberTexts) {
  // Texts are plain digits without an exponent, even for 1e15 and 1e-7, and negative zero loses
  // its sign.
  const std::pair<double, const char*> cases[] = {
      {42, "42"}, {-7, "-7"}, {-0.0, "0"}, {0.1, "0.1"}, {2.5, "2.5"}, {1e15, "1000000000000000"},
      {-1e15, "-1000000000000000"}, {1e-7, "0.0000001"}, {123456789.125, "123456789.125"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(number_text(x), text) << x;
  // NaN and infinity have no numeric spelling in a formula, so they give an empty optional instead
  // of a text.
  EXPECT_EQ(number_text(std::nan("")), std::nullopt);
  EXPECT_EQ(number_text(HUGE_VAL), std::nullopt);
}

}  // namespace
}  // namespace zelk::xlsx_writer
