// Placing errors in scripts and the key rules of the records.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "workspace/lib/records.h"

namespace zelk::workspace {
namespace {

TEST(Diagnostic, PlacesTheErrorByLineAndCharacter) {
  struct Case {
    std::string_view script;
    std::optional<uint64_t> position;
    uint64_t line, column;
    const char* offset;
  };
  const Case cases[] = {
      {"x", 0, 1, 1, "0"},
      {"a\nbc\nxyz", 5, 3, 1, "5"},
      {"a\nbc\nxyz", 6, 3, 2, "6"},
      {"0123456789", 25, 1, 11, "10"},
      {"é\nab", 1, 1, 1, "1"},     // inside the two-byte character: its start
      {"aé!", 3, 1, 3, "3"},       // after it: one character
      {"a\r\nb", 3, 2, 1, "3"},    // lines end at "\n" alone
      {"abc", std::nullopt, 1, 1, "null"},
      // A byte-order mark in the editor's text is a character like any other
      // (the page leaves a file's own mark out as it opens it).
      {"\xEF\xBB\xBF" "1 + x", 7, 1, 6, "7"},
      {"\xEF\xBB\xBF" "1 + x", 3, 1, 2, "3"},
      {"\xEF\xBB\xBF" "1 + x", 1, 1, 1, "1"},
      {"\xEF\xBB\xBF" "a\nbc", 6, 2, 2, "6"},
      {"a\xEF\xBB\xBF", 4, 1, 3, "4"},
  };
  for (const Case& c : cases) {
    values::ExpressionError e("bad", c.position);
    const Diagnostic d = Diagnostic::from_error(c.script, e);
    EXPECT_EQ(d.line, c.line) << c.script;
    EXPECT_EQ(d.column, c.column) << c.script;
    EXPECT_EQ(to_json(d)["offset"].dump(), c.offset) << c.script;
    EXPECT_EQ(d.message, "ValueError: bad");
  }
}

TEST(Records, NullsStayAndOptionalKeysGo) {
  RunResult failed;
  failed.error = Diagnostic{"TypeError: x", 1, 1, std::nullopt};
  failed.elapsed_ms = 1.5;
  EXPECT_EQ(to_json(failed).dump(),
            R"({"ok":false,"type":null,"display":null,"table":null,"bindings":[],"warnings":[],)"
            R"("error":{"message":"TypeError: x","line":1,"column":1,"offset":null},"elapsed_ms":1.5})");
  RunResult infinite;
  infinite.elapsed_ms = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(to_json(infinite)["elapsed_ms"].is_null());
  EXPECT_EQ(to_json(ColumnInfo{"a", "int", {}, {}}).dump(), R"({"name":"a","type":"int"})");
  EXPECT_EQ(dump(Json("a\xff")), "\"a\xef\xbf\xbd\"");
}

TEST(CellPaint, FillTextBarAndContrast) {
  using values::Color;
  values::CellStyle plain;
  EXPECT_FALSE(CellPaint::from_style(plain));

  values::CellStyle fill_only;
  fill_only.fill = Color{255, 99, 71, 255};
  EXPECT_EQ(to_json(*CellPaint::from_style(fill_only)).dump(), R"({"fill":"#FF6347","text":"#000000"})");

  struct Case {
    uint8_t grey;
    const char* low_contrast;  // empty: no key
  };
  for (const Case& c : {Case{0x91, "3.2"}, Case{0x77, "4.5"}, Case{0x59, ""}}) {
    values::CellStyle s;
    s.fill = Color::white();
    s.text = Color{c.grey, c.grey, c.grey, 255};
    const Json j = to_json(*CellPaint::from_style(s));
    EXPECT_EQ(j.contains("low_contrast") ? j["low_contrast"].dump() : "", c.low_contrast) << int(c.grey);
  }

  values::CellStyle bar;
  bar.bar = 0.25;
  bar.bar_color = Color{31, 119, 180, 255};
  EXPECT_EQ(to_json(*CellPaint::from_style(bar)).dump(), R"({"bar":0.25,"bar_color":"#1F77B4"})");
}

}  // namespace
}  // namespace zelk::workspace
