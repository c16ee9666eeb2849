// The hand-written row matchers against the token table's regular
// expressions, run by PCRE2 as an oracle: on many generated texts every row
// must match exactly where its pattern matches (leftmost-first alternatives,
// greedy repetition with backtracking, Unicode \d and \s).
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer/token_table.h"
#include "engine/pcre/handles.h"

namespace zelk::syntax {
namespace {

// The table in row order: kind and pattern. The amounts are assembled from the
// same pieces as the rows they stand for.
#define DIGITS R"(\d+(?:_\d+)*)"
#define DURATION_AMOUNT "(?:" DIGITS R"((?:\.)" DIGITS ")?|\\." DIGITS ")"
#define DURATION_PART DURATION_AMOUNT R"((?:min|mo|ms|ns|us|µs|[dhwsy]))"
#define AMOUNT "(?:" DIGITS R"((?:\.(?:)" DIGITS ")?)?|\\." DIGITS ")"

struct Row {
  TokenKind kind;
  const char* pattern;
};

constexpr std::array<Row, kTokenRowCount> kRows = {{
    {TokenKind::Whitespace, R"(\A\s+)"},
    {TokenKind::DateTime,
     R"(\A\d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01]) (?:[01]\d|2[0-3]):[0-5]\d(?::[0-5]\d(?:\.\d{1,9})?)?)"},
    {TokenKind::Date, R"(\A\d{4}-\d{2}-\d{2})"},
    {TokenKind::Time, R"(\A\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?)"},
    {TokenKind::Duration, R"(\A)" DURATION_PART R"((?:[ \t]+)" DURATION_PART ")*"},
    {TokenKind::Currency, R"(\A\$)" AMOUNT},
    {TokenKind::Currency, R"(\A)" AMOUNT R"([ \t]+[A-Z]{3}(?![A-Za-z0-9_]))"},
    {TokenKind::Tonnage, R"(\A)" AMOUNT "t"},
    {TokenKind::Percent, R"(\A)" AMOUNT "%"},
    {TokenKind::Imaginary, R"(\A)" AMOUNT "i"},
    {TokenKind::Infinity, R"(\A∞)"},
    {TokenKind::String, R"(\A"(?:[^"\\]|\\.)*")"},
    {TokenKind::Char, R"(\A'(?:[^'\\]|\\u\{[0-9A-Fa-f]{1,6}\}|\\.)')"},
    {TokenKind::RadixInteger, R"(\A0(?:[xX][0-9A-Fa-f]+(?:_[0-9A-Fa-f]+)*|[bB][01]+(?:_[01]+)*|[oO][0-7]+(?:_[0-7]+)*))"},
    {TokenKind::Number, R"(\A(?:)" DIGITS R"(\.)" DIGITS R"(|\.)" DIGITS "|" DIGITS R"(\.|)" DIGITS R"()(?:[eE][+-]?\d+)?)"},
    {TokenKind::PipeForward, R"(\A\|>)"},
    {TokenKind::Pipe, R"(\A\|)"},
    {TokenKind::RangeInclusive, R"(\A\.\.=)"},
    {TokenKind::Range, R"(\A\.\.)"},
    {TokenKind::At, R"(\A@)"},
    {TokenKind::NotEqual, R"(\A!=)"},
    {TokenKind::Bang, R"(\A!)"},
    {TokenKind::Caret, R"(\A\^)"},
    {TokenKind::DoubleColon, R"(\A::)"},
    {TokenKind::Colon, R"(\A:)"},
    {TokenKind::DoubleSlash, R"(\A//)"},
    {TokenKind::FatArrow, R"(\A=>)"},
    {TokenKind::LessEqual, R"(\A<=)"},
    {TokenKind::GreaterEqual, R"(\A>=)"},
    {TokenKind::NotEqual, R"(\A<>)"},
    {TokenKind::Less, R"(\A<)"},
    {TokenKind::Greater, R"(\A>)"},
    {TokenKind::Equal, R"(\A==?)"},
    {TokenKind::Plus, R"(\A\+)"},
    {TokenKind::Arrow, R"(\A->)"},
    {TokenKind::Minus, R"(\A-)"},
    {TokenKind::Star, R"(\A\*)"},
    {TokenKind::Slash, R"(\A/)"},
    {TokenKind::PercentSign, R"(\A%)"},
    {TokenKind::LeftParen, R"(\A\()"},
    {TokenKind::RightParen, R"(\A\))"},
    {TokenKind::LeftBracket, R"(\A\[)"},
    {TokenKind::RightBracket, R"(\A\])"},
    {TokenKind::LeftBrace, R"(\A\{)"},
    {TokenKind::RightBrace, R"(\A\})"},
    {TokenKind::Comma, R"(\A,)"},
    {TokenKind::Semicolon, R"(\A;)"},
    {TokenKind::Question, R"(\A\?)"},
    {TokenKind::ByteString, R"(\Ab"[^"\n]*")"},
    {TokenKind::HexByteString, R"(\Ax"[^"\n]*")"},
    {TokenKind::ContainerCode, R"(\A[A-Za-z]{3}[UuJjZz]\d{7})"},
    {TokenKind::Word, R"(\A[A-Za-z_][A-Za-z0-9_]*)"},
}};

using Regex = pcre::Code;

// Unicode classes for \d and \s; "." stops only at a line feed.
Regex compile(const char* pattern) {
  pcre::CompileContext context(pcre2_compile_context_create(nullptr));
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  return Regex(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                             &error, &offset, context.get()));
}

// The end of the pattern's match at the start of `text`, or kNoMatch.
size_t oracle_end(const Regex& regex, std::string_view text) {
  pcre::MatchData data(pcre2_match_data_create_from_pattern(regex.get(), nullptr));
  int rc =
      pcre2_match(regex.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
  return rc > 0 ? pcre2_get_ovector_pointer(data.get())[1] : kNoMatch;
}

// Texts that match the rows, each of which is mutated at random a few code
// points at a time, so that the texts explore the edges of every row. Unicode
// digits: ARABIC-INDIC THREE and FIVE, FULLWIDTH TWO; Unicode blanks: NO-BREAK
// SPACE, IDEOGRAPHIC SPACE.
constexpr std::string_view kSeeds[] = {
    // blanks; dates and times
    "\u00A0\t\n\u3000 x", "2024-01-15 10:30:45.123456789", "2024-12-31 23:59", "2024-13-01 10:00", "٣٣٣٣-٣٣-٣٣",
    "10:30:05.5",
    // durations and quantities
    "1h 30min\t2µs 3mo", "1_000.5ms 4ns 2y", ".5w", "$1_250.00", "$.5", "12.50 EUR", "5 XYZx", "5.\tUSD", "2.5t",
    "5.%", "3i", "∞",
    // texts and characters
    "\"a\\\"b\\u{41}\"", "\"two\nlines\\\n\"", "'\\u{1F600}'", "'é'", "'\\''", "b\"1010\"", "x\"0aff\"",
    // numbers
    "0xFF_FF", "0b1_01", "0o17", "1_000.5e-3", "٣.٥E+２", "1..5",
    // names and container codes
    "ABCU1234567", "abcj123456٣", "_name1", "Word_2",
};
constexpr std::string_view kMutations[] = {
    "0", "1", "2", "5", "٣", "２", ".", "_", " ", "\t", "\n", "\u00A0", "\u3000", "-", ":", "$", "%", "t", "i",
    "m", "n", "o", "s", "u", "µ", "d", "h", "w", "y", "e", "E", "x", "b", "U", "Z", "A", "+", "\"", "'",
    "\\", "{", "}", "é", "∞",
};

// The code points of a text, each as its own piece.
std::vector<std::string> code_points(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string mutated(std::string_view seed, std::mt19937& random) {
  std::vector<std::string> pieces = code_points(seed);
  for (int n = static_cast<int>(random() % 4); n > 0; --n) {
    size_t at = pieces.empty() ? 0 : random() % pieces.size();
    std::string piece(kMutations[random() % std::size(kMutations)]);
    switch (random() % 4) {
      case 0: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), piece); break;
      case 1: if (!pieces.empty()) pieces[at] = piece; break;
      case 2: if (!pieces.empty()) pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at)); break;
      default: pieces.resize(at); break;
    }
  }
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// The rows assembled from pieces or with alternatives, backtracking or
// Unicode classes; the rows of fixed texts are plain enough without.
constexpr int kAssembledRows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 49, 50, 51, 52};

TEST(TokenRowsTest, MatchersAgreeWithTheTablePatterns) {
  std::span<const TokenRow> rows = token_rows();
  ASSERT_EQ(rows.size(), kRows.size());
  std::vector<Regex> regexes;
  for (size_t r = 0; r < kRows.size(); ++r) {
    ASSERT_EQ(rows[r].kind, kRows[r].kind) << "row " << r + 1;
    regexes.push_back(compile(kRows[r].pattern));
    ASSERT_NE(regexes.back(), nullptr) << "row " << r + 1 << " does not compile";
  }

  std::mt19937 random(20240115);
  std::vector<int> matched(rows.size(), 0);
  int mismatches = 0;
  for (int round = 0; round < 20'000 && mismatches < 10; ++round) {
    // A one-character prefix that matchers must not look back into.
    std::string text = "#";
    text += mutated(kSeeds[round % std::size(kSeeds)], random);
    std::string_view rest = std::string_view(text).substr(1);
    for (int row : kAssembledRows) {
      size_t r = static_cast<size_t>(row - 1);
      size_t expected = oracle_end(regexes[r], rest);
      if (expected != kNoMatch) ++matched[r];
      size_t found = rows[r].match(text, 1);
      size_t found_end = found == kNoMatch ? kNoMatch : found - 1;
      if (found_end != expected) {
        ++mismatches;
        ADD_FAILURE() << "row " << row << " on \"" << rest << "\": matcher " << static_cast<int64_t>(found_end)
                      << ", pattern " << static_cast<int64_t>(expected);
      }
    }
  }
  // Every row must have been exercised, or the agreement says little.
  for (int row : kAssembledRows) EXPECT_GE(matched[row - 1], 20) << "row " << row << " rarely matched";
}

}  // namespace
}  // namespace zelk::syntax
