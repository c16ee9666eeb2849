// Completion: the scanner, the four contexts and the cursor rules, over a
// context built by hand (no engine session needed).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

#include "workspace/complete/complete.h"
#include "workspace/edit/edit.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace::complete {
namespace {

using values::Type;
using Fields = std::vector<std::pair<std::string, Type>>;

// A table type of these columns, and a type of this name with these fields.
Type table_type(const Fields& columns) { return Type::table_of(columns); }
Type fields_type(std::string name, const Fields& fields) {
  std::vector<values::TypeParam> params;
  for (const auto& [label, type] : fields) params.emplace_back(label, type);
  return Type::make(std::move(name), std::move(params));
}

CompletionContext context() {
  CompletionContext ctx;
  ctx.functions = {"sum", "summarize", "upper"};
  const Type int_type = Type::flat("int");
  ctx.binding_types = {
      {"p", fields_type("Point", {{"x", int_type}, {"y", int_type}})},
      {"t", table_type({{"a", int_type}, {"b", table_type({{"x", Type::flat("text")}})}})},
      {"total", int_type}};
  ctx.qualified_functions = {"Point::area", "Color::Red"};
  ctx.files = {{"data/a.csv", "csv"}, {"lib/util.zelk", "zelk"}, {"x.json", "json"}};
  ctx.modules = {"math", "stats", "lib/util"};
  ctx.member_lookup = [](const std::string& module) {
    return module == "stats" ? std::vector<std::string>{"mean", "Summary"} : std::vector<std::string>{};
  };
  // The grid's check, as the workspace passes it.
  ctx.plain_column = edit::writes_column_reference;
  return ctx;
}

std::string labels(const Completions& c, size_t limit = 100) {
  std::string out;
  for (size_t i = 0; i < c.items.size() && i < limit; ++i)
    out += c.items[i].label + "/" + c.items[i].kind + (c.items[i].detail ? "/" + *c.items[i].detail : "") + " ";
  return out;
}

TEST(Complete, GeneralContextListsNamesOnceWithDetails) {
  const std::string src = "let total = 1\nfn sum(x: int) -> int = x\nsu";
  const Completions c = complete(src, src.size(), context());
  EXPECT_EQ(c.prefix_chars, 2u);
  const std::string all = labels(c);
  EXPECT_EQ(all.rfind("total/variable/int sum/function p/variable/Point{x: int, y: int} t/variable/", 0), 0u) << all;
  // sum was scanned as a function first, so the built-in sum is dropped.
  EXPECT_EQ(all.find("sum/function/sum("), std::string::npos) << all;
  EXPECT_NE(all.find("summarize/function/summarize("), std::string::npos);
  EXPECT_NE(all.find("false/keyword "), std::string::npos);
  std::set<std::string> seen;
  for (const Completion& item : c.items) EXPECT_TRUE(seen.insert(item.label).second) << item.label;
}

TEST(Complete, StringContexts) {
  const auto ctx = context();
  struct Case {
    std::string src;
    uint64_t prefix;
    std::string items;
  };
  const Case cases[] = {
      {"import \"st", 2, "math/namespace/module stats/namespace/module lib/util/namespace/module "},
      {"let t = load(\"", 0, "data/a.csv/text/csv "},
      {"schema_of( \"da", 2, "data/a.csv/text/csv "},
      {"open(\"", 0, "x.json/text/json "},
      {"upper(\"ab", 2, ""},
      {"\"a\\\"b", 4, ""},
  };
  for (const Case& c : cases) {
    const Completions got = complete(c.src, c.src.size(), ctx);
    EXPECT_EQ(got.prefix_chars, c.prefix) << c.src;
    EXPECT_EQ(labels(got), c.items) << c.src;
  }
}

// File names are offered only inside a text as the language reads the
// script: not in a comment (a "//" at the line's start or after a ";"), and
// a quote inside a character literal or a text opens nothing.
TEST(Complete, FileNamesOnlyInsideATextTheEditorSees) {
  const auto ctx = context();
  struct Case {
    std::string src;
    bool files;
  };
  const Case cases[] = {
      {"// let x = load(\"n", false},
      {"  // load(\"", false},
      {"let s = \"x\"; // load(\"", false},
      {"x;// open(\"", false},
      {"x // load(\"", true},
      {"\"a // b\" + load(\"", true},
      {"'\"' + load(\"", true},
      {"'\\\"' + load(\"", true},
      {"'\\'' + load(\"", true},
      {"// x\nload(\"", true},
      {"let a = \"open\nload(\"", false},
      {"[x] + '\"' + load(\"da", true},
  };
  for (const Case& c : cases) {
    const Completions got = complete(c.src, c.src.size(), ctx);
    const std::string all = labels(got);
    const bool offered = all.find("data/a.csv") != std::string::npos || all.find("x.json") != std::string::npos;
    EXPECT_EQ(offered, c.files) << c.src << "\n" << all;
  }
}

// The context is read from the whole text as the language reads it: a
// quote on a later line may close a text, the code of a "${…}" in a text is
// code, and nothing is offered in a comment, a character or a byte string.
TEST(Complete, TheWholeTextDecidesTheContext) {
  const auto ctx = context();
  struct Case {
    std::string before;
    std::string after;
    uint64_t prefix;
    std::string starts;  // the first items; empty: none at all
  };
  const std::string bindings = "p/variable/Point{x: int, y: int} t/variable/table{a: int, b: table{x: text}} ";
  const Case cases[] = {
      // The quote after import closes the usage text: it is code.
      {"let usage = \"Usage:\nimport \"", "", 0, "usage/variable " + bindings},
      {"let usage = \"Usage:\nimport ", "\"", 14, ""},
      {"import\n\"st", "\"", 2, "math/namespace/module stats/namespace/module lib/util/namespace/module "},
      {"let s = \"a\nb\" + load(\"", "\")", 0, "data/a.csv/text/csv "},
      {"load(\n// the orders\n\"da", "\")", 2, "data/a.csv/text/csv "},
      {"myload(\"", "\")", 0, ""},
      {"\"total: ${to", "}\"", 2, bindings},
      {"// sorted by line", "", 4, ""},
      {"x; // lo", "", 2, ""},
      {"'", "a'", 0, ""},
      {"b\"ab", "\"", 2, ""},
  };
  for (const Case& c : cases) {
    const Completions got = complete(c.before + c.after, c.before.size(), ctx);
    EXPECT_EQ(got.prefix_chars, c.prefix) << c.before;
    const std::string all = labels(got);
    if (c.starts.empty())
      EXPECT_EQ(all, "") << c.before;
    else
      EXPECT_EQ(all.rfind(c.starts, 0), 0u) << c.before << "\n" << all;
  }
}

// A column or field name is offered only when it can be written as a
// reference that reads back as that name: completion inserts it as it is,
// and a name from a data file may be any text.
TEST(Complete, OnlyColumnNamesThatAreReferencesAreOffered) {
  auto ctx = context();
  const std::string hostile = R"(b] + len(write_bytes(read_bytes("data.csv"), "PWNED.csv")) + [b)";
  const Type int_type = Type::flat("int");
  ctx.binding_types = {{"w", table_type({{"b", int_type},
                                         {hostile, int_type},
                                         {"two words", Type::flat("text")},
                                         {"9lives", int_type},
                                         {"é", int_type},
                                         {"ok_2", int_type}})}};
  EXPECT_EQ(labels(complete("filter(w, [", 11, ctx)),
            "b/property/w: int ok_2/property/w: int _/variable/the element acc/variable/reduce's accumulator ");
  EXPECT_EQ(labels(complete("w::", 3, ctx), 2), "b/property/column: int ok_2/property/column: int ");
  // Unset, no name is taken for a reference.
  ctx.plain_column = nullptr;
  EXPECT_EQ(labels(complete("w::", 3, ctx), 1), "TEXT/constant/cast ");
}

TEST(Complete, MemberAndColumnContexts) {
  const auto ctx = context();
  const std::string casts = "TEXT/constant/cast";
  struct Case {
    std::string src;
    std::string starts;  // the first items
  };
  const Case cases[] = {
      {"import \"stats\" as s\ns::", "mean/function/s module Summary/type/s module "},
      {"enum Color { Red, Green }\nColor::", "Red/enum/Color variant Green/enum/Color variant "},
      {"t::", "a/property/column: int b/property/column: table{x: text} " + casts},
      {"p::", "x/property/field: int y/property/field: int area/function/method " + casts},
      {"zz::", casts},
      {"x + [", "a/property/t: int b/property/t: table{x: text} _/variable/the element acc/variable/reduce's accumulator "},
  };
  for (const Case& c : cases) {
    const std::string got = labels(complete(c.src, c.src.size(), ctx));
    EXPECT_EQ(got.rfind(c.starts, 0), 0u) << c.src << "\n" << got;
  }
  EXPECT_EQ(labels(complete("enum Color { Red, Green }\nColor::", 33, ctx)).find("TEXT"), std::string::npos);
}

TEST(Complete, ScannerRules) {
  Scan s = scan("// import \"lib/x\" as hidden\nlet a = 1; // import \"lib/y\" as gone\n"
                "let b = 4 // 2\nimport \"lib/tax-rules\"\nimport \"m\" exposing f, g\n"
                "let const k = import \"lib/util\"\ntype Money = decimal\nstruct P { x: int }\nconst C = 1\n");
  std::string names;
  for (const auto& [n, k] : s.names) names += n + ":" + k + " ";
  EXPECT_EQ(names, "a:variable b:variable f:function g:function Money:type P:type C:constant ");
  std::string aliases;
  for (const auto& [a, p] : s.aliases) aliases += a + "=" + p + " ";
  // The let-import gives k; its import token alone gives the path's last part.
  EXPECT_EQ(aliases, "k=lib/util tax_rules=lib/tax-rules util=lib/util ");
}

// The scanner finds texts and comments where the language does: an import
// or a declaration written inside a text over several lines is no code.
TEST(Complete, ScannerReadsTextsOverLines) {
  const Scan s = scan("let usage = \"Usage:\nimport \"lib/x\" as hidden\nfn f() = 1\n\"\nlet after = 1\n"
                      "let c = \"a\\\"\";// let gone = 2\n");
  std::string names;
  for (const auto& [n, k] : s.names) names += n + ":" + k + " ";
  EXPECT_EQ(names, "usage:variable after:variable c:variable ");
  EXPECT_TRUE(s.aliases.empty());
}

TEST(Complete, CursorIsClampedToACharacterStart) {
  const auto ctx = context();
  EXPECT_EQ(complete("let x = 1\n", 1000, ctx).prefix_chars, 0u);
  // "ä" is two bytes; an offset inside it counts from its start.
  EXPECT_EQ(complete("ä ab", 5, ctx).prefix_chars, 2u);
  EXPECT_EQ(complete("xä", 2, ctx).prefix_chars, 1u);
}

TEST(Complete, TopLevelFields) {
  using Texts = std::vector<std::pair<std::string, std::string>>;
  const Type int_type = Type::flat("int");
  EXPECT_EQ(top_level_fields(table_type({{"a", int_type}, {"b", table_type({{"x", Type::flat("text")}, {"y", int_type}})}})),
            (Texts{{"a", "int"}, {"b", "table{x: text, y: int}"}}));
  EXPECT_EQ(top_level_fields(int_type), Texts{});
  EXPECT_EQ(top_level_fields(Type::make("x", std::vector<values::TypeParam>{})), Texts{});
  // Unlabelled parameters and an open schema's ".." are no fields.
  EXPECT_EQ(top_level_fields(Type::array_of(int_type)), Texts{});
  EXPECT_EQ(top_level_fields(fields_type("f", {{"", int_type}, {"..", int_type}})),
            (Texts{{"", "int"}}));
}

class CompleteInProject : public WorkspaceFixture {
 protected:
  // Scripts read paths against the current folder, as the desktop sets it.
  void SetUp() override {
    WorkspaceFixture::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    WorkspaceFixture::TearDown();
  }

  std::filesystem::path previous_;
};

// A file's name may be anything; only a name an import reads as a module is
// offered after import and a quote.
TEST_F(CompleteInProject, OnlyModuleNamesAnImportReadsAreOffered) {
  const char* const names[] = {"lib/tax.zelk", "tax-rules.zelk", "gr\u00f6\u00dfe.zelk", "two words.zelk", "a.b.zelk", "c.zelk.zelk",
                               "; len(write_bytes(read_bytes('q'::TEXT), 'P'::TEXT)); let z = 1.zelk"};
  for (const char* name : names) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << "1\n";
  }
  const std::vector<Completion> items = ws_.complete("import \"", 8).items;
  ASSERT_GE(items.size(), 16u);  // the standard modules first
  std::set<std::string> offered;
  for (size_t i = 16; i < items.size(); ++i) offered.insert(items[i].label);
  EXPECT_EQ(offered, (std::set<std::string>{"lib/tax", "tax-rules", "gr\u00f6\u00dfe"}));
}

// A workbook's column names are kept as written; completion reads them from
// the binding's type, not from its text, so a "," or ":" in one is no
// separator and a "(" hides no later column.
TEST_F(CompleteInProject, ColumnNamesAreReadFromTheType) {
  std::ofstream(root_ / "wb.json")
      << R"({"version": 2, "state": {"schema": [)"
      << R"({"name": "a, b", "type": "int", "formula": ""}, {"name": "k:v", "type": "int", "formula": ""},)"
      << R"({"name": "f(", "type": "int", "formula": ""}, {"name": "ok", "type": "int", "formula": ""}],)"
      << R"("rows": [["1", "2", "3", "4"]]}})";
  ASSERT_TRUE(ws_.run("let t = open(\"wb.json\")").ok);
  EXPECT_EQ(labels(ws_.complete("t::", 3), 2), "ok/property/column: int TEXT/constant/cast ");
  EXPECT_EQ(labels(ws_.complete("filter(t, [", 11)),
            "ok/property/t: int _/variable/the element acc/variable/reduce's accumulator ");
  // The binding's detail is the type as the user sees it.
  EXPECT_EQ(labels(ws_.complete("t", 1)).find("t/variable/table{a, b: int, k:v: int, f(: int, ok: int} "), 0u);
}

}  // namespace
}  // namespace zelk::workspace::complete
