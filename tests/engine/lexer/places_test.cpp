// The place of a position: the case table the page's copy of the walk is
// tested against too, and agreement with the tokenizer on every script of
// the example project and the script corpus that lexes.
#include "engine/lexer/places.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/lexer/tokenizer.h"

namespace zelk::syntax {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream out;
  out << file.rdbuf();
  return out.str();
}

// Each case is a script cut at the position: where it lies, and the part of
// the script from where the lexeme holding it starts (none between lexemes).
TEST(Places, TheSharedCases) {
  const nlohmann::json cases =
      nlohmann::json::parse(read(fs::path(ZELK_TEST_DATA_DIR) / "engine/lexer/place_cases.json"));
  ASSERT_GE(cases.size(), 50u);
  for (const auto& c : cases) {
    const std::string before = c.at("before");
    const std::string source = before + c.at("after").get<std::string>();
    const PlaceAt at = place_at(source, before.size());
    EXPECT_EQ(place_name(at.place), c.at("place").get<std::string>()) << source;
    EXPECT_EQ(before.substr(at.start), c.value("start", std::string())) << source;
  }
}

TEST(Places, ThePositionIsClampedAndTheLexemesBeforeAreNamed) {
  EXPECT_EQ(place_at("\"ab", 99).place, Place::Text);
  // "//" after "(" is the operator, and "c" a word after it.
  const std::string source = "x + load( // c\n\"da\"";
  const PlaceAt at = place_at(source, source.size() - 1);
  EXPECT_EQ(at.place, Place::Text);
  EXPECT_EQ(at.before[0], "c");
  EXPECT_EQ(at.before[1], "//");
  // A comment between is left out.
  EXPECT_EQ(place_at("load(\n// c\n\"", 12).before[0], "(");
  EXPECT_EQ(place_at("load(\n// c\n\"", 12).before[1], "load");
  EXPECT_EQ(place_at("\"", 1).before[0], "");
}

// The scripts a case file holds: the lines between "=== NAME" and "---".
std::vector<std::string> case_scripts(const std::string& table) {
  std::vector<std::string> scripts;
  std::istringstream lines(table);
  std::string line;
  std::string script;
  bool in_script = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("=== ")) {
      in_script = true;
      script.clear();
    } else if (in_script && line.starts_with("---")) {
      in_script = false;
      scripts.push_back(script);
    } else if (in_script) {
      script += line + "\n";
    }
  }
  if (scripts.empty()) scripts.push_back(table);
  return scripts;
}

// Where the tokenizer reads a script, the walk finds the same literals and
// comments, and code again right after each.
TEST(Places, AgreeWithTheTokenizerOnEveryScriptThatLexes) {
  std::vector<std::string> scripts;
  for (const fs::path& folder : {fs::path(ZELK_TEST_DATA_DIR) / "scripts", fs::path(ZELK_TEST_DATA_DIR) / "../examples"})
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".zelk")
        for (std::string& s : case_scripts(read(entry.path()))) scripts.push_back(std::move(s));
  size_t checked = 0;
  for (const std::string& script : scripts) {
    std::vector<Token> tokens;
    try {
      tokens = tokenize_with_comments(script);
    } catch (const values::ExpressionError&) {
      continue;
    }
    ++checked;
    bool after_literal = false;
    for (const Token& token : tokens) {
      if (token.kind == TokenKind::End) break;
      // The token after a literal or comment starts in code.
      if (after_literal) {
        EXPECT_EQ(place_at(script, token.position).place, Place::Code) << script << "\nat " << token.position;
      }
      Place inside = Place::Code;
      if (token.kind == TokenKind::String) inside = Place::Text;
      if (token.kind == TokenKind::Char) inside = Place::Char;
      if (token.kind == TokenKind::ByteString || token.kind == TokenKind::HexByteString) inside = Place::Bytes;
      if (token.kind == TokenKind::Comment) inside = Place::Comment;
      after_literal = inside != Place::Code;
      // Inside a literal or comment: just inside each end, and in the middle.
      const size_t end = token.position + token.text.size();
      if (inside == Place::Code || end - token.position < 2) continue;
      for (const size_t p : {token.position + 1, (token.position + end) / 2, end - 1}) {
        const PlaceAt at = place_at(script, p);
        // A text's "${…}" is code again.
        const bool same = at.place == inside || (inside == Place::Text && at.place == Place::Interpolation);
        EXPECT_TRUE(same) << script << "\nat " << p << ": " << place_name(at.place);
        EXPECT_EQ(at.start, token.position) << script << "\nat " << p;
      }
    }
  }
  EXPECT_GT(checked, 500u);
}

}  // namespace
}  // namespace zelk::syntax
