// The completion's own scanner: tokens of the whole text, then the
// declarations and imports they show. It reads what a half-typed script
// already says without parsing it, so it never fails.
#include <array>
#include <algorithm>

#include "workspace/complete/complete.h"
#include "engine/lexer/places.h"
#include "engine/values/text_sink.h"
#include "engine/values/unicode.h"

namespace zelk::workspace::complete {

namespace {

namespace uc = values::unicode;

// Turns script text into the names, module aliases and enum variants it declares, working on flat
// tokens instead of a syntax tree. The language's lexeme walk marks off literals and comments, the
// code between them is split into names and single characters, and scan then matches each
// declaring word against the few tokens after it. Each lookahead is bounds-checked, so a
// declaration cut off by the end of the text adds what it can or nothing. The last functions write
// type texts within a byte limit.
constexpr std::array<std::string_view, 32> kKeywords = {
    "let", "mut",  "const", "fn",  "struct", "enum", "impl",     "import", "as",       "exposing", "type",
    "if",  "then", "else",  "match", "and",  "or",   "not",      "in",     "is",       "try",      "requires",
    "do",  "end",  "for",   "any", "where",  "supports", "accepts", "many", "true",     "false"};

// Digits may continue a name but not start one: 12ab gives the tokens 1, 2 and ab.
bool is_name_start(char32_t c) {
  return (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) ||
         (c >= 0xAA && uc::is_alphabetic(c));
}
bool is_name_char(char32_t c) {
  return c == '_' || (c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                               : uc::is_alphanumeric(c));
}

// Names and single characters of a stretch of code, white space (line
// breaks included) between them.
void tokenize_code(std::string_view code, std::vector<Token>& out) {
  size_t i = 0;
  while (i < code.size()) {
    // Steps go by decoded length, so a character of several bytes stays whole in its token.
    const uc::Decoded d = uc::decode(code, i);
    if (uc::is_white_space(d.code_point)) {
      i += d.length;
      continue;
    }
    if (is_name_start(d.code_point)) {
      size_t j = i + d.length;
      while (j < code.size()) {
        const uc::Decoded n = uc::decode(code, j);
        if (!is_name_char(n.code_point)) break;
        j += n.length;
      }
      out.push_back({Token::Kind::Ident, std::string(code.substr(i, j - i))});
      i = j;
      continue;
    }
    out.push_back({Token::Kind::Punct, std::string(code.substr(i, d.length))});
    i += d.length;
  }
}

// A text's contents with each backslash dropped and the character after it kept.
std::string text_contents(std::string_view literal) {
  std::string text;
  for (size_t j = 0; j < literal.size(); ++j) {
    // A backslash that is the last character has nothing to escape and is kept. Otherwise a\"b
    // becomes a"b, and \n becomes a plain n.
    if (literal[j] == '\\' && j + 1 < literal.size()) ++j;
    text += literal[j];
  }
  return text;
}

// Texts and comments where the language's tokenizer finds them (a text may
// run over lines; "//" starts a comment only where a statement may start),
// and the code between them read by name and character.
std::vector<Token> tokenize(std::string_view source) {
  std::vector<Token> tokens;
  size_t code = 0;  // where the code not yet read begins
  syntax::walk_lexemes(source, [&](const syntax::Lexeme& lexeme) {
    using syntax::TokenKind;
    switch (lexeme.kind) {
      case TokenKind::String:
      case TokenKind::Char:
      case TokenKind::ByteString:
      case TokenKind::HexByteString:
      case TokenKind::Comment: break;
      // Other lexemes leave the start of the unread code where it is, so they are split later as
      // part of the surrounding stretch.
      default: return true;
    }
    tokenize_code(source.substr(code, lexeme.start - code), tokens);
    const std::string_view literal = source.substr(lexeme.start, lexeme.end - lexeme.start);
    if (lexeme.kind == TokenKind::String) {
      // An unclosed text has no end quote to cut off: "ab" with both quotes is 4 bytes and keeps 4
      // - 1 - 1 = 2, while the unclosed form is 3 bytes and keeps 3 - 1 - 0 = 2.
      const size_t close = lexeme.unclosed ? 0 : 1;
      tokens.push_back({Token::Kind::Str, text_contents(literal.substr(1, literal.size() - 1 - close))});
    } else if (lexeme.kind != TokenKind::Comment) {
      // Character and byte literals stay whole as Punct, so words inside them are not read as
      // names, nor the literal as a module path.
      tokens.push_back({Token::Kind::Punct, std::string(literal)});
    }
    code = lexeme.end;
    return true;
  });
  // The code after the last literal or comment, or the whole text when there is none.
  tokenize_code(source.substr(code), tokens);
  return tokens;
}

bool is_keyword(std::string_view name) { return std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end(); }

}  // namespace

Scan scan(std::string_view source) {
  const std::vector<Token> t = tokenize(source);
  Scan s;
  auto ident = [&](size_t i) -> const Token* {
    return i < t.size() && t[i].kind == Token::Kind::Ident ? &t[i] : nullptr;
  };
  auto is = [&](size_t i, Token::Kind k, std::string_view text) {
    return i < t.size() && t[i].kind == k && t[i].text == text;
  };
  // Takes a null name and skips keywords, so a half-typed let followed by fn on the next line does
  // not offer fn as a variable.
  auto add = [&](const Token* name, std::string kind) {
    if (name && !is_keyword(name->text)) s.names.emplace_back(name->text, std::move(kind));
  };
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Token::Kind::Ident) continue;
    const std::string& word = t[i].text;
    if (word == "fn") {
      add(ident(i + 1), "function");
    } else if (word == "let") {
      size_t n = i + 1;
      std::string kind = "variable";
      if (is(n, Token::Kind::Ident, "const")) {
        kind = "constant";
        ++n;
      } else if (is(n, Token::Kind::Ident, "mut")) {
        ++n;
      }
      const Token* name = ident(n);
      // For let g = import "m", n is g, n + 2 is import and n + 3 the path, so g becomes an alias
      // and not a variable.
      if (name && is(n + 2, Token::Kind::Ident, "import") && n + 3 < t.size() && t[n + 3].kind == Token::Kind::Str) {
        s.aliases[name->text] = t[n + 3].text;
      } else {
        add(name, kind);
      }
    } else if (word == "const") {
      // After let, the let branch has already added this name.
      if (!(i > 0 && is(i - 1, Token::Kind::Ident, "let"))) add(ident(i + 1), "constant");
    } else if (word == "type") {
      // The word counts as a declaration only with a name and = after it.
      if (ident(i + 1) && is(i + 2, Token::Kind::Punct, "=")) add(ident(i + 1), "type");
    } else if (word == "struct") {
      add(ident(i + 1), "type");
    } else if (word == "enum") {
      const Token* name = ident(i + 1);
      add(name, "type");
      size_t j = i + 2;
      while (j < t.size() && !is(j, Token::Kind::Punct, "{")) ++j;
      std::vector<std::string> variants;
      // Starts past the opening brace. With no closing brace yet, names up to the end of the text
      // are taken; with no opening brace, j is already at the end and the list stays empty.
      for (++j; j < t.size() && !is(j, Token::Kind::Punct, "}"); ++j)
        if (t[j].kind == Token::Kind::Ident) variants.push_back(t[j].text);
      if (name) s.enums[name->text] = std::move(variants);
    } else if (word == "import" && i + 1 < t.size() && t[i + 1].kind == Token::Kind::Str) {
      const std::string& path = t[i + 1].text;
      if (is(i + 2, Token::Kind::Ident, "exposing")) {
        // Steps from name to name over the commas and stops at the first token that breaks the
        // pattern, so a trailing comma does no harm.
        for (size_t j = i + 3; ident(j); j += 2) {
          add(ident(j), "function");
          if (!is(j + 1, Token::Kind::Punct, ",")) break;
        }
      } else if (is(i + 2, Token::Kind::Ident, "as") && ident(i + 3)) {
        s.aliases[t[i + 3].text] = path;
      } else {
        // Without an as name, the alias is the last path segment made into a valid name:
        // lib/date-utils gives date_utils. A later import with the same alias replaces the earlier
        // one.
        std::string alias = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        std::replace(alias.begin(), alias.end(), '-', '_');
        s.aliases[alias] = path;
      }
    }
  }
  return s;
}

const std::array<std::string_view, 32>& keywords() { return kKeywords; }

std::vector<std::pair<std::string, std::string>> top_level_fields(const values::Type& type, std::size_t room) {
  std::vector<std::pair<std::string, std::string>> out;
  // A type without parameters gives an empty list, as do parameters that are unlabelled or carry
  // only the open-schema label.
  if (!type.fields()) return out;
  for (const values::TypeParam& p : *type.fields())
    if (p.label && *p.label != values::Type::kOpenSchemaLabel) out.emplace_back(*p.label, type_text(p.type, room));
  return out;
}

std::string type_text(const values::Type& type, std::size_t room) {
  std::string text;
  {
    // The inner scope destroys the sink before text is returned.
    values::TextSink sink(text, room);
    type.write_display(sink);
  }
  return text;
}

}  // namespace zelk::workspace::complete
