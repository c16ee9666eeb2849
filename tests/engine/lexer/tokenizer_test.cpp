// The tokenizer: token lists of short scripts, comments, row checks and the
// two lexing errors.
#include "engine/lexer/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/lexer/source_text.h"

namespace zelk::syntax {
namespace {

// "Kind text@position", one per token, End included.
std::string dump(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    // The separator goes in front of each token but the first. An entry is never empty, since it
    // holds at least a blank and "@", so an empty `out` means that nothing has been written yet.
    if (!out.empty()) out += " | ";
    // The text of End is empty, which is why it reads "End @6" with the blank right before the
    // "@".
    out += std::string(token_kind_name(t.kind)) + " " + t.text + "@" + std::to_string(t.position);
  }
  return out;
}

// Folds both outcomes into one string, so a single table can hold token lists and errors side by
// side. `keep` decides whether comments come out as Comment tokens or are dropped.
std::string lex(const std::string& source, bool keep = false) {
  try {
    return dump(tokenize_keeping(source, keep));
  } catch (const values::ExpressionError& e) {
    // An error without a position ends in "@none", so it cannot pass for one that stands at a
    // number.
    return "error " + e.message + "@" + (e.position ? std::to_string(*e.position) : "none");
  }
}

struct Case {
  std::string source;
  std::string expected;
};

void check(const std::vector<Case>& cases, bool keep = false) {
  // EXPECT rather than ASSERT lets the rest of the table run after a failing row, and the source
  // is printed because the expected text alone does not show it.
  for (const Case& c : cases) EXPECT_EQ(lex(c.source, keep), c.expected) << "source: " << c.source;
}

TEST(TokenizerTest, BlanksAndComments) {
  // Two slashes begin a comment at the start of a line, with or without blanks before them, or
  // after a semicolon; elsewhere they are the operator. In "x // y" they follow a word, so y is a
  // token of its own. End sits at the length of the source in bytes, also when the source ends in
  // blanks or a dropped comment.
  check({
      {"", "End @0"},
      {" \n\t\r\n ", "End @6"},
      {"x // y", "Word x@0 | DoubleSlash //@2 | Word y@5 | End @6"},
      {"x; // y", "Word x@0 | Semicolon ;@1 | End @7"},
      {"  // y\nx", "Word x@7 | End @8"},
      {"// a\r\nx", "Word x@6 | End @7"},
      // After a carriage return alone "//" is the operator.
      {"1\r// x", "Number 1@0 | DoubleSlash //@2 | Word x@5 | End @6"},
      {"a//b", "Word a@0 | DoubleSlash //@1 | Word b@3 | End @4"},
  });
  // With comments kept, the token's text runs from the slashes to the end of the line without the
  // line break. A carriage return before the line feed is left out too: "// a" takes bytes 0 to 3,
  // the break 4 and 5, and x stands at 6.
  check(
      {
          {"x; // y", "Word x@0 | Semicolon ;@1 | Comment // y@3 | End @7"},
          {"  // y\nx", "Comment // y@2 | Word x@7 | End @8"},
          {"// a\r\nx", "Comment // a@0 | Word x@6 | End @7"},
          {"1 //\n//2", "Number 1@0 | DoubleSlash //@2 | Comment //2@5 | End @8"},
          {"\t//", "Comment //@1 | End @3"},
      },
      true);
}

// A byte-order mark that begins a file is how the file was written, not a
// character: a script read from a file is read from after one mark, a
// comment starting right there. Script text itself has no encoding: a mark
// in it, at its start too (a file's second one), is a character no row
// reads.
TEST(TokenizerTest, AByteOrderMarkIsAFilesEncodingOnce) {
  // Positions count bytes, so the mark after "1 " is reported at 2. The literal is split before "1
  // + 2" because a hex escape would otherwise swallow the digit that follows it.
  check({
      {"\xEF\xBB\xBF", "error Unexpected character '\\u{feff}'.@0"},
      {"\xEF\xBB\xBF" "1 + 2", "error Unexpected character '\\u{feff}'.@0"},
      {"1 \xEF\xBB\xBF", "error Unexpected character '\\u{feff}'.@2"},
      {" \xEF\xBB\xBFx", "error Unexpected character '\\u{feff}'.@1"},
  });
  // One complete mark at the very start is taken off. A second one, one further on, or just the
  // first two of its three bytes stay in the script.
  const std::pair<std::string_view, std::string_view> files[] = {
      {"\xEF\xBB\xBF" "1 + 2", "1 + 2"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"", ""},
  };
  for (const auto& [file, script] : files) EXPECT_EQ(script_of_file(file), script) << file;
  // Positions count from after the mark: "// note" fills bytes 0 to 6, the line feed is 7 and x is
  // at 8.
  check({{std::string(script_of_file("\xEF\xBB\xBF// note\nx")), "Comment // note@0 | Word x@8 | End @9"}}, true);
}

TEST(TokenizerTest, Numbers) {
  // A number may end in a point, yet "1..5" has to give 1 and a range, so the point is not taken
  // when another follows it. Where a literal cannot go on, the rest is lexed afresh: "1e" has no
  // exponent digits and leaves the word e, "0b102" stops before the 2, and "0x_1" falls back to 0
  // and a word. The Arabic digit and the no-break space take two bytes each, which puts the last 2
  // at byte 6.
  check({
      {"1_000", "Number 1_000@0 | End @5"},
      {"1..5", "Number 1@0 | Range ..@1 | Number 5@3 | End @4"},
      {"1...5", "Number 1@0 | Range ..@1 | Number .5@3 | End @5"},
      {"1..=5", "Number 1@0 | RangeInclusive ..=@1 | Number 5@4 | End @5"},
      {"1.5 1. .5", "Number 1.5@0 | Number 1.@4 | Number .5@7 | End @9"},
      {"1e3 1.5E-3 1e", "Number 1e3@0 | Number 1.5E-3@4 | Number 1@11 | Word e@12 | End @13"},
      {"0xFF_FF 0b1010 0o17 0X1", "RadixInteger 0xFF_FF@0 | RadixInteger 0b1010@8 | RadixInteger 0o17@15 | "
                                  "RadixInteger 0X1@20 | End @23"},
      {"0b102", "RadixInteger 0b10@0 | Number 2@4 | End @5"},
      {"0x_1", "Number 0@0 | Word x_1@1 | End @4"},
      // Unicode digits are digits (ARABIC-INDIC THREE); Unicode blanks are blanks.
      {"\u0663 1\u00A02", "Number \u0663@0 | Number 1@3 | Number 2@6 | End @7"},
  });
}

TEST(TokenizerTest, SeparatorErrors) {
  // The error points at the underscore, not at the start of the number: in "x + 12_" that is 6. It
  // is raised for an underscore right behind the digits. After a unit or a currency code the
  // underscore belongs to a word instead, as the last two rows show.
  check({
      {"1_", "error A '_' separator must sit between two digits.@1"},
      {"1__0", "error A '_' separator must sit between two digits.@1"},
      {"x + 12_", "error A '_' separator must sit between two digits.@6"},
      {"0x1_", "error A '_' separator must sit between two digits.@3"},
      {"$5_", "error A '_' separator must sit between two digits.@2"},
      {"5 USD_", "Number 5@0 | Word USD_@2 | End @6"},
      {"5t_", "Tonnage 5t@0 | Word _@2 | End @3"},
  });
}

TEST(TokenizerTest, QuantitiesAndDurations) {
  // A unit has to touch its number: "5%3" begins with a percentage, while "5 % 3" is an operator
  // between two numbers. A currency code is the exception and needs a blank before it, three
  // capitals and a known code, so "5 XYZ" stays a number and a word. Duration parts join across
  // blanks into one token, but "1h30min" gives two. In "1h 2" the 2 has no unit, so the duration
  // ends before the blank.
  check({
      {"5%3", "Percent 5%@0 | Number 3@2 | End @3"},
      {"5 % 3", "Number 5@0 | PercentSign %@2 | Number 3@4 | End @5"},
      {"5.%", "Percent 5.%@0 | End @3"},
      {"5t 2.5t 2i 5 t", "Tonnage 5t@0 | Tonnage 2.5t@3 | Imaginary 2i@8 | Number 5@11 | Word t@13 | End @14"},
      {"5 USD", "Currency 5 USD@0 | End @5"},
      {"5\tUSD", "Currency 5\tUSD@0 | End @5"},
      {"12.50 EUR", "Currency 12.50 EUR@0 | End @9"},
      {"5 usd", "Number 5@0 | Word usd@2 | End @5"},
      {"5 XYZ", "Number 5@0 | Word XYZ@2 | End @5"},
      {"5 USDX", "Number 5@0 | Word USDX@2 | End @6"},
      {"$5 $1_250.00 $.5 $5.", "Currency $5@0 | Currency $1_250.00@3 | Currency $.5@13 | Currency $5.@17 | End @20"},
      {"$ 5", "error Unexpected character '$'.@0"},
      {"5d", "Duration 5d@0 | End @2"},
      {"1.5h", "Duration 1.5h@0 | End @4"},
      {"1h 30min", "Duration 1h 30min@0 | End @8"},
      {"250\u00B5s, 3us", "Duration 250\u00B5s@0 | Comma ,@6 | Duration 3us@8 | End @11"},
      {"1h30min", "Duration 1h@0 | Duration 30min@2 | End @7"},
      {"5 h", "Number 5@0 | Word h@2 | End @3"},
      {"5mins", "Duration 5min@0 | Word s@4 | End @5"},
      {"2in", "Imaginary 2i@0 | Word n@2 | End @3"},
      {"1h 2", "Duration 1h@0 | Number 2@3 | End @4"},
      {"1.h", "Number 1.@0 | Word h@2 | End @3"},
      {"3mo 2ms 4ns 1y 2w", "Duration 3mo 2ms 4ns 1y 2w@0 | End @17"},
      {"\u221E", "Infinity \u221E@0 | End @3"},
  });
}

TEST(TokenizerTest, DatesAndTimes) {
  // The row for a date with a time checks the ranges and wants exactly one space; a month 13 or a
  // second space splits the text into Date and Time. The Date row looks at digits alone, so
  // 2024-02-30 passes here. A fraction holds at most nine digits: in the long one the token ends
  // at byte 18 and the tenth digit becomes a Number.
  check({
      {"10:20", "Time 10:20@0 | End @5"},
      {"[10:20]", "LeftBracket [@0 | Time 10:20@1 | RightBracket ]@6 | End @7"},
      {"2024-01-15 10:30", "DateTime 2024-01-15 10:30@0 | End @16"},
      {"2024-01-15 10:30:05.123", "DateTime 2024-01-15 10:30:05.123@0 | End @23"},
      {"2024-01-15  10:30", "Date 2024-01-15@0 | Time 10:30@12 | End @17"},
      {"2024-13-01 10:00", "Date 2024-13-01@0 | Time 10:00@11 | End @16"},
      {"2024-02-30", "Date 2024-02-30@0 | End @10"},
      {"12:30:45.1234567891", "Time 12:30:45.123456789@0 | Number 1@18 | End @19"},
      {"12:30:", "Time 12:30@0 | Colon :@5 | End @6"},
  });
}

TEST(TokenizerTest, TextsAndCodes) {
  // A text may span lines but a byte string may not, so b before a broken one is a plain word and
  // the quote opens a text. A container code gives way to a word when more word characters follow.
  // An accented letter is not one of those, so there the code stands and the letter is refused at
  // byte 11.
  check({
      {R"("a\"b" "")", R"(String "a\"b"@0 | String ""@7 | End @9)"},
      {"\"two\nlines\"", "String \"two\nlines\"@0 | End @11"},
      // A backslash cannot escape a line feed: no row matches the quote.
      {"\"a\\\n\"", "error Unexpected character '\"'.@0"},
      {"'a' '\\'' '\\u{41}' '\u00E9'", "Char 'a'@0 | Char '\\''@4 | Char '\\u{41}'@9 | Char '\u00E9'@18 | End @22"},
      {"'ab'", "error Unexpected character '\\''.@0"},
      {"b\"1010\" x\"0aff\" b", "ByteString b\"1010\"@0 | HexByteString x\"0aff\"@8 | Word b@16 | End @17"},
      {"b\"1\n0\"", "Word b@0 | String \"1\n0\"@1 | End @6"},
      {"ABCU1234567 abcu1234567", "ContainerCode ABCU1234567@0 | ContainerCode abcu1234567@12 | End @23"},
      {"ABCU12345678", "Word ABCU12345678@0 | End @12"},
      {"ABCU1234567_x", "Word ABCU1234567_x@0 | End @13"},
      {"ABCU1234567\u00E9", "error Unexpected character '\u00E9'.@11"},
      {"_x1 Let", "Word _x1@0 | Word Let@4 | End @7"},
  });
}

TEST(TokenizerTest, Operators) {
  // The longer operator wins over its own beginning: "|>" over "|", "::" over ":". Different
  // spellings can share a kind, "=" and "==" both being Equal, "!=" and "<>" both NotEqual, so
  // just the token's text tells them apart.
  check({
      {"a==b=c", "Word a@0 | Equal ==@1 | Word b@3 | Equal =@4 | Word c@5 | End @6"},
      {"a!=b<>c!d", "Word a@0 | NotEqual !=@1 | Word b@3 | NotEqual <>@4 | Word c@6 | Bang !@7 | Word d@8 | End @9"},
      {"-> => |> | :: : @ ^ ? <= >=",
       "Arrow ->@0 | FatArrow =>@3 | PipeForward |>@6 | Pipe |@9 | DoubleColon ::@11 | Colon :@14 | At @@16 | "
       "Caret ^@18 | Question ?@20 | LessEqual <=@22 | GreaterEqual >=@25 | End @27"},
      {"(){}[],;+-*/", "LeftParen (@0 | RightParen )@1 | LeftBrace {@2 | RightBrace }@3 | LeftBracket [@4 | "
                       "RightBracket ]@5 | Comma ,@6 | Semicolon ;@7 | Plus +@8 | Minus -@9 | Star *@10 | "
                       "Slash /@11 | End @12"},
  });
}

TEST(TokenizerTest, UnexpectedCharacters) {
  // The message escapes what would not show, such as a control character or a backslash, and
  // prints an accented letter as it is. A broken byte inside a text is reported at its own place,
  // 1, and not at the opening quote.
  check({
      {"a.b", "error Unexpected character '.'.@1"},
      {"#", "error Unexpected character '#'.@0"},
      {"\u00E9", "error Unexpected character '\u00E9'.@0"},
      {"x \x01", "error Unexpected character '\\u{1}'.@2"},
      {"\\", "error Unexpected character '\\\\'.@0"},
      // Bytes that are not UTF-8 are refused where they stand.
      {"ab \xFF", "error Unexpected character '\uFFFD'.@3"},
      {"\"\xC3\"", "error Unexpected character '\uFFFD'.@1"},
  });
}

}  // namespace
}  // namespace zelk::syntax
