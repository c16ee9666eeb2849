// Terminal tables: the grid's shape, alignment and widths without colour,
// and the colour pieces of borders, headers, values and cell styles.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/formatting/shown_text.h"
#include "files/terminal_tables/limits.h"
#include "files/terminal_tables/palette.h"
#include "files/terminal_tables/render_table.h"
#include "files/terminal_tables/terminal_text.h"

namespace zelk::cli_style {
namespace {

using values::Table;
using values::Type;
using values::Value;

Table table_of(std::vector<values::SchemaEntry> schema, std::vector<std::vector<Value>> columns) {
  return Table::make(std::move(schema), std::move(columns));
}

Table ints(std::string name, std::vector<int64_t> numbers) {
  std::vector<Value> cells;
  for (int64_t n : numbers) cells.push_back(Value::integer(n));
  return table_of({{std::move(name), Type::flat("int")}}, {std::move(cells)});
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

TEST(RenderTable, TableWithoutColumns) { EXPECT_EQ(render_table(Table{}, false), "(empty table)"); }

TEST(RenderTable, ColumnsWithoutRowsGiveThreeLines) {
  const Table t = table_of({{"a", Type::flat("int")}, {"bcd", Type::flat("text")}}, {{}, {}});
  EXPECT_EQ(render_table(t, false), "╭───┬─────╮\n│ a │ bcd │\n╰───┴─────╯");
}

TEST(RenderTable, NumbersAlignRightTextLeft) {
  EXPECT_EQ(render_table(ints("n", {5, 123}), false),
            "╭─────╮\n│   n │\n├─────┤\n│   5 │\n│ 123 │\n╰─────╯");
  const Table words = table_of({{"w", Type::flat("text")}}, {{Value::text("a"), Value::text("abc")}});
  EXPECT_EQ(render_table(words, false), "╭─────╮\n│ w   │\n├─────┤\n│ a   │\n│ abc │\n╰─────╯");
}

TEST(RenderTable, UnionColumnsAlignLeft) {
  const Table t = table_of({{"n", Type::union_of({Type::flat("int"), Type::flat("blank")})}},
                           {{Value::integer(123), Value::integer(5)}});
  EXPECT_EQ(lines(render_table(t, false))[4], "│ 5   │");
}

TEST(RenderTable, WideCharactersKeepBordersAligned) {
  const Table t = table_of({{"city", Type::flat("text")}, {"n", Type::flat("int")}},
                           {{Value::text("東京都"), Value::text("ab"), Value::text("🇯🇵")}, {Value::integer(1),
                            Value::integer(22), Value::integer(3)}});
  const auto all = lines(render_table(t, false));
  ASSERT_EQ(all.size(), 7u);
  for (const std::string& line : all) EXPECT_EQ(display_width(line), display_width(all[0])) << line;
  EXPECT_EQ(all[3], "│ 東京都 │  1 │");
  EXPECT_EQ(all[5], "│ 🇯🇵     │  3 │");
}

TEST(RenderTable, EveryRowIsWritten) {
  std::vector<int64_t> many(1000, 7);
  EXPECT_EQ(lines(render_table(ints("n", many), false)).size(), 1004u);
}

// The cell texts of a printed table share kPrintedTableBytes, every shown
// copy of a shared text counted: 1024 cells of kShownCellBytes fill it.
TEST(RenderTable, APrintedTablesTextsStayWithinItsBudget) {
  using values::display::kCutMark;
  using values::display::kShownCellBytes;
  static_assert(kPrintedTableBytes == 1024 * kShownCellBytes);
  std::string text;
  while (text.size() < kShownCellBytes) text += "é";  // two bytes, one column: the padding stays small
  const auto column_of = [&](size_t rows) {
    return table_of({{"t", Type::flat("text")}}, {std::vector<Value>(rows, Value::text(text))});
  };
  const auto full = lines(render_table(column_of(1024), false));
  ASSERT_EQ(full.size(), 1028u);
  EXPECT_EQ(full[1026], "│ " + text + " │");
  const auto over = lines(render_table(column_of(1025), false));
  ASSERT_EQ(over.size(), 1029u);
  EXPECT_EQ(over[1026], "│ " + text + " │");
  EXPECT_EQ(over[1027], "│ " + std::string(kCutMark) + std::string(kShownCellBytes / 2 - 1, ' ') + " │");
}

// The budget is spent column by column: the first column's texts take it
// before the second's, whichever row they are on. Each text is 65,535
// bytes of three-byte characters (narrow enough that no column is
// narrowed): the first column's 1,023 leave the second 66,559 bytes.
TEST(RenderTable, ThePrintedTablesBudgetIsSpentColumnByColumn) {
  using values::display::kCutMark;
  std::string text;
  for (int i = 0; i < 21'845; ++i) text += "€";
  const std::vector<Value> column(1023, Value::text(text));
  const auto all =
      lines(render_table(table_of({{"a", Type::flat("text")}, {"b", Type::flat("text")}}, {column, column}), false));
  ASSERT_EQ(all.size(), 1027u);
  const std::string first = "│ " + text + " │ ";
  const auto cut = [&](size_t chars) {
    return first + text.substr(0, 3 * chars) + std::string(kCutMark) + std::string(21'845 - chars - 1, ' ') + " │";
  };
  EXPECT_EQ(all[3], first + text + " │");
  EXPECT_EQ(all[4], cut(340));  // 1,024 bytes left: 1,020 of the text and the mark
  EXPECT_EQ(all[5], cut(0));
  EXPECT_EQ(all[1025], cut(0));
}

// Only the first rows' texts (kKeptCells cells) are kept from the pass that
// measures the columns; the rest are made again as their lines are
// written, through the budget as it stood at that row, so they come out as
// if kept. Here 600 columns keep 1,747 rows; the first column's texts
// (33,555 bytes each) spend the budget at row 1,999, past them, and leave
// none for the other columns.
TEST(RenderTable, TextsPastTheKeptRowsAreMadeAgainTheSame) {
  using values::display::kCutMark;
  constexpr size_t kColumns = 600;
  constexpr size_t kRows = 2100;
  constexpr size_t kChars = 11'185;
  static_assert(kKeptCells / kColumns == 1747);
  std::string text;
  for (size_t i = 0; i < kChars; ++i) text += "€";
  std::vector<values::SchemaEntry> schema{{"t", Type::flat("text")}};
  std::vector<std::vector<Value>> columns{std::vector<Value>(kRows, Value::text(text))};
  std::string others;  // every other column shows the cut mark alone
  for (size_t k = 1; k < kColumns; ++k) {
    const std::string name = "c" + std::to_string(k);
    schema.emplace_back(name, Type::flat("int"));
    columns.emplace_back(kRows, Value::integer(1));
    others += " " + std::string(name.size() - 1, ' ') + std::string(kCutMark) + " │";
  }
  const auto all = lines(render_table(table_of(std::move(schema), std::move(columns)), false));
  ASSERT_EQ(all.size(), kRows + 4);
  const auto row = [&](size_t chars, bool cut) {
    const std::string shown = text.substr(0, 3 * chars) + (cut ? std::string(kCutMark) : "");
    return "│ " + shown + std::string(kChars - chars - cut, ' ') + " │" + others;
  };
  const struct {
    size_t row;
    std::string line;
  } cases[] = {
      {0, row(kChars, false)},      {1746, row(kChars, false)}, {1747, row(kChars, false)},
      {1998, row(kChars, false)},   {1999, row(10'805, true)},  {2000, row(0, true)},
      {kRows - 1, row(0, true)},
  };
  for (const auto& c : cases) EXPECT_TRUE(all[3 + c.row] == c.line) << "row " << c.row;
}

// print writes a table as it makes it, a piece at a time: no piece is much
// more than kPieceBytes (one line more at most), and the pieces make the
// whole grid.
TEST(RenderTable, ATallTableIsWrittenInPieces) {
  constexpr int64_t kRows = 100'000;
  std::vector<int64_t> numbers(kRows);
  for (int64_t i = 0; i < kRows; ++i) numbers[i] = i % 1000;
  std::string expected = "╭─────╮\n│   n │\n├─────┤\n";
  for (int64_t i = 0; i < kRows; ++i) expected += fmt::format("│ {:>3} │\n", i % 1000);
  expected += "╰─────╯";
  const size_t line_bytes = std::string("│ 123 │\n").size();
  std::string written;
  size_t pieces = 0;
  write_table(ints("n", numbers), false, [&](std::string_view piece) {
    ++pieces;
    EXPECT_LE(piece.size(), kPieceBytes + line_bytes);
    written += piece;
  });
  EXPECT_GT(pieces, expected.size() / (kPieceBytes + line_bytes));
  EXPECT_TRUE(written == expected);  // not EXPECT_EQ: its diff of megabytes takes minutes
}

// A column's width is paid on every line: each row and the header pad to
// it, each of the three borders draws it at three bytes a column. Past the
// budget the column is narrowed and its cells cut.
TEST(RenderTable, APrintedTablesPaddingStaysWithinItsBudget) {
  using values::display::kCutMark;
  using values::display::kShownCellBytes;
  const std::string text(kShownCellBytes, 'a');
  const auto column_of = [&](size_t rows) {
    return table_of({{"t", Type::flat("text")}}, {std::vector<Value>(rows, Value::text(text))});
  };
  // 1014 rows, the header and the borders' 9 bytes a column: 1024 widths.
  const auto full = lines(render_table(column_of(1014), false));
  EXPECT_EQ(full[3], "│ " + text + " │");
  const auto over = lines(render_table(column_of(1015), false));
  const size_t narrowed = kPrintedTableBytes / 1025;
  EXPECT_EQ(over[3], "│ " + text.substr(0, narrowed - 1) + std::string(kCutMark) + " │");
  EXPECT_EQ(display_width(over[0]), narrowed + 4);
}

// One wide name pads every row of its column: the column is narrowed and
// the name cut, though the texts are small.
TEST(RenderTable, AWideNameIsCutWhenItsPaddingPassesTheBudget) {
  using values::display::kCutMark;
  const std::string name(65'536, 'n');
  const Table t = table_of({{name, Type::flat("text")}, {"n", Type::flat("int")}},
                           {std::vector<Value>(2048, Value::text("x")), std::vector<Value>(2048, Value::integer(1))});
  const auto all = lines(render_table(t, false));
  ASSERT_EQ(all.size(), 2052u);
  const size_t narrowed = kPrintedTableBytes / (2048 + 10) - 1;
  EXPECT_EQ(all[1], "│ " + name.substr(0, narrowed - 1) + std::string(kCutMark) + " │ n │");
  EXPECT_EQ(all[3], "│ x" + std::string(narrowed - 1, ' ') + " │ 1 │");
  EXPECT_EQ(display_width(all[0]), narrowed + 8);
}

constexpr std::string_view kSeparator = "\x1b[38;2;65;72;104m│\x1b[0m";

TEST(RenderTable, ColourPaintsBordersHeaderAndValues) {
  const auto all = lines(render_table(ints("n", {5, 123}), true));
  EXPECT_EQ(all[0], "\x1b[38;2;65;72;104m╭─────╮\x1b[0m");
  EXPECT_EQ(all[1], std::string(kSeparator) + " \x1b[1;38;2;122;162;247m  n\x1b[0m " + std::string(kSeparator));
  EXPECT_EQ(all[3], std::string(kSeparator) + " \x1b[38;2;125;207;255m  5\x1b[0m " + std::string(kSeparator));
}

TEST(RenderTable, BooleansAreGreenOrRed) {
  const Table t = table_of({{"ok", Type::flat("boolean")}}, {{Value::boolean(true), Value::boolean(false)}});
  const auto all = lines(render_table(t, true));
  EXPECT_NE(all[3].find("\x1b[38;2;158;206;106mTRUE \x1b[0m"), std::string::npos) << all[3];
  EXPECT_NE(all[4].find("\x1b[38;2;247;118;142mFALSE\x1b[0m"), std::string::npos) << all[4];
}

TEST(RenderTable, ColourValuesArePatchesWithReadableText) {
  const Table t = table_of({{"c", Type::flat("color")}}, {{Value::color({0, 0, 0, 255})}});
  const std::string text = render_table(t, true);
  EXPECT_NE(text.find("\x1b[48;2;0;0;0;38;2;255;255;255m#000000\x1b[0m"), std::string::npos) << text;
}

values::Rule bars_rule() { return values::Rule{{}, std::string("amount"), values::Bars{{255, 0, 0, 255}}}; }

values::Rule fill_everything() {
  auto always = std::make_shared<const values::RowPredicate>([](const values::RowMap&) { return true; });
  return values::Rule{{}, std::string("amount"), values::Highlight{always, nullptr, {0, 0, 255, 255}, std::nullopt}};
}

Table amounts(std::vector<values::Rule> rules) {
  Table t = ints("amount", {0, 5, 10});
  t.rules.items = std::move(rules);
  return t;
}

TEST(RenderTable, BarsCoverTheirShareOfCharacters) {
  const auto all = lines(render_table(amounts({bars_rule()}), true));
  const std::string sep(kSeparator);
  // Red bars under black text; no bar piece for a fraction of 0.
  EXPECT_EQ(all[3], sep + "      0 " + sep);
  EXPECT_EQ(all[4], sep + " \x1b[48;2;255;0;0;38;2;0;0;0m   \x1b[0m  5 " + sep);
  EXPECT_EQ(all[5], sep + " \x1b[48;2;255;0;0;38;2;0;0;0m    10\x1b[0m " + sep);
}

TEST(RenderTable, BarsOverAFill) {
  const auto all = lines(render_table(amounts({fill_everything(), bars_rule()}), true));
  const std::string sep(kSeparator);
  const std::string blue = "\x1b[48;2;0;0;255;38;2;255;255;255m";
  const std::string red = "\x1b[48;2;255;0;0;38;2;0;0;0m";
  EXPECT_EQ(all[3], sep + " " + blue + "     0\x1b[0m " + sep);
  EXPECT_EQ(all[4], sep + " " + red + "   \x1b[0m" + blue + "  5\x1b[0m " + sep);
  // A full bar leaves no fill piece.
  EXPECT_EQ(all[5], sep + " " + red + "    10\x1b[0m " + sep);
}

TEST(RenderTable, NoEscapeWithoutColour) {
  Table t = amounts({fill_everything(), bars_rule()});
  t.schema.emplace_back("c", Type::flat("color"));
  t.columns.push_back({Value::color({1, 2, 3, 255}), Value::color({1, 2, 3, 255}), Value::color({1, 2, 3, 255})});
  EXPECT_EQ(render_table(t, false).find('\x1b'), std::string::npos);
}

TEST(Palette, AlignmentAndColoursByTypeName) {
  for (std::string_view name : {"int", "number", "decimal", "tonnage", "percent", "complex", "currency", "container"})
    EXPECT_TRUE(is_numeric(name)) << name;
  for (std::string_view name : {"union", "text", "date", "boolean", "color"}) EXPECT_FALSE(is_numeric(name)) << name;

  struct Row {
    std::string_view type, text;
    std::optional<values::Color> colour;
  };
  const Row rows[] = {
      {"date", "2024-01-01", values::Color{224, 175, 104, 255}},
      {"duration", "1h", values::Color{224, 175, 104, 255}},
      {"char", "a", values::Color{158, 206, 106, 255}},
      {"boolean", " TRUE ", values::Color{158, 206, 106, 255}},
      {"boolean", "true", values::Color{247, 118, 142, 255}},
      {"tonnage", "1 t", values::Color{255, 158, 100, 255}},
      {"percent", "5%", values::Color{187, 154, 247, 255}},
      {"currency", "$1.00", values::Color{125, 207, 255, 255}},
      {"union", "1", std::nullopt},
      {"color", "#000000", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(value_color(row.type, row.text), row.colour) << row.type << " " << row.text;
}

TEST(TerminalText, DisplayWidth) {
  struct Row {
    std::string_view text;
    size_t width;
  };
  const Row rows[] = {
      {"", 0},
      {"abc", 3},
      {"東京", 4},
      {"e\u0301", 1},            // a combining accent
      {"\u2764\ufe0f", 2},       // emoji presentation
      {"🇯🇵", 2},                // a flag: a regional-indicator pair
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},  // a family joined by ZWJ
      {"a\tb", 2},               // controls take no column
      {"\xff", 1},               // an ill-formed byte
  };
  for (const Row& row : rows) EXPECT_EQ(display_width(row.text), row.width) << row.text;
}

TEST(TerminalText, StartOfWidth) {
  struct Row {
    std::string_view text;
    size_t columns;
    size_t bytes;
  };
  const Row rows[] = {
      {"abcdef", 3, 3},
      {"abc", 10, 3},
      {"東京都", 3, 3},       // 京 would make 4 columns
      {"e\u0301x", 1, 3},     // the accent belongs to its e
      {"ab\u0301c", 2, 4},
      {"🇯🇵x", 1, 0},          // a flag takes two columns or none
  };
  for (const Row& row : rows) EXPECT_EQ(start_of_width(row.text, row.columns), row.bytes) << row.text;
}

TEST(TerminalText, PadAndPaint) {
  EXPECT_EQ(pad("ab", 4, false), "ab  ");
  EXPECT_EQ(pad("ab", 4, true), "  ab");
  EXPECT_EQ(pad("東京", 3, true), "東京");
  const values::Color c{1, 2, 3, 255}, d{4, 5, 6, 255};
  EXPECT_EQ(paint("x", c), "\x1b[38;2;1;2;3mx\x1b[0m");
  EXPECT_EQ(paint_bold("x", c), "\x1b[1;38;2;1;2;3mx\x1b[0m");
  EXPECT_EQ(on_fill("x", c, d), "\x1b[48;2;1;2;3;38;2;4;5;6mx\x1b[0m");
  EXPECT_EQ(on_fill("", c, d), "");
}

}  // namespace
}  // namespace zelk::cli_style
