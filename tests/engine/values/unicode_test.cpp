// Unicode services: decoding of well- and ill-formed UTF-8, counts and
// offsets, properties, trimming and case mapping.
#include "engine/values/unicode.h"

#include <gtest/gtest.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/values/work_poll.h"

namespace zelk::values::unicode {
namespace {

TEST(UnicodeTest, DecodesUtf8) {
  struct Case {
    std::string_view bytes;
    char32_t code_point;
    size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA9", U'é', 2, true},
      {"\xE2\x82\xAC", U'€', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {std::string_view("\0", 1), 0, 1, true},
      {"\x80", kReplacementCharacter, 1, false},              // a lone continuation byte
      {"\xC3", kReplacementCharacter, 1, false},              // cut short at the end
      {"\xE2\x82" "A", kReplacementCharacter, 2, false},      // cut short before a character
      {"\xC0\xAF", kReplacementCharacter, 1, false},          // overlong
      {"\xED\xA0\x80", kReplacementCharacter, 1, false},      // an encoded surrogate
      {"\xF4\x90\x80\x80", kReplacementCharacter, 1, false},  // above U+10FFFF
      {"\xFF", kReplacementCharacter, 1, false},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.bytes, 0);
    EXPECT_EQ(d.code_point, c.code_point) << c.bytes;
    EXPECT_EQ(d.length, c.length) << c.bytes;
    EXPECT_EQ(d.valid, c.valid) << c.bytes;
  }
  EXPECT_TRUE(is_valid_utf8("plain ascii text, long enough for words"));
  EXPECT_TRUE(is_valid_utf8("héllo wörld ☃ \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("héllo wörld, then a stray \x80 byte"));
  EXPECT_TRUE(is_valid_utf8(""));
}

TEST(UnicodeTest, EncodesCodePoints) {
  EXPECT_EQ(encode(U'A'), "A");
  EXPECT_EQ(encode(U'é'), "\xC3\xA9");
  EXPECT_EQ(encode(0x10FFFF), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(encode(0xD800), "\xEF\xBF\xBD");  // no scalar value: U+FFFD
  EXPECT_EQ(encode(0x110000), "\xEF\xBF\xBD");
  for (char32_t c : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    const std::string bytes = encode(c);
    const Decoded d = decode(bytes, 0);
    EXPECT_TRUE(d.valid && d.code_point == c && d.length == bytes.size()) << static_cast<uint32_t>(c);
  }
}

TEST(UnicodeTest, CountsCharactersAndFindsTheirOffsets) {
  const std::string_view text = "héllo, wörld: a text that is longer than a word ☃!";
  EXPECT_EQ(count_chars(""), 0u);
  EXPECT_EQ(count_chars("héllo"), 5u);
  EXPECT_EQ(count_chars(text), 50u);
  EXPECT_EQ(count_chars("a\x80" "b"), 3u);  // an ill-formed byte is one character
  EXPECT_EQ(byte_offset("héllo", 0), 0u);
  EXPECT_EQ(byte_offset("héllo", 2), 3u);
  EXPECT_EQ(byte_offset("héllo", 5), 6u);
  EXPECT_EQ(byte_offset("héllo", 99), 6u);
  EXPECT_EQ(text.substr(byte_offset(text, 48)), "☃!");
  EXPECT_EQ(byte_offset(text, 49), text.size() - 1);
}

TEST(UnicodeTest, Properties) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric, digit, white, escaped;
  };
  const Case cases[] = {
      {U'a', true, false, false, false, false},
      {U'7', false, true, true, false, false},
      {U'_', false, false, false, false, false},
      {U' ', false, false, false, true, false},
      {U'\t', false, false, false, true, true},
      {U'\x7F', false, false, false, false, true},
      {U'\x1F', false, false, false, false, true},   // a control that is not white space
      {U'é', true, false, false, false, false},
      {U'ª', true, false, false, false, false},      // U+00AA, the first non-ASCII alphabetic
      {U'Ⅻ', true, true, false, false, false},       // a letter number (Nl) is also alphabetic
      {U'½', false, true, false, false, false},      // No
      {U'٣', false, true, true, false, false},       // Arabic-Indic digit three (Nd)
      {U'\u00A0', false, false, false, true, true},  // no-break space: a space separator
      {U'\u0085', false, false, false, true, true},  // next line: a control
      {U'\u2028', false, false, false, true, true},  // line separator
      {U'\u3000', false, false, false, true, true},
      {U'\u200B', false, false, false, false, true},   // zero-width space: a format character
      {U'\u0301', false, false, false, false, true},   // combining acute accent
      {U'\uE000', false, false, false, false, true},   // private use
      {U'\U000E0001', false, false, false, false, true},  // language tag: format
      {U'\U0010FFFF', false, false, false, false, true},  // unassigned
      {0xD800, false, false, false, false, true},         // surrogate
      {0x110000, false, false, false, false, true},
      {U'€', false, false, false, false, false},
      {U'字', true, false, false, false, false},
  };
  for (const auto& c : cases) {
    const auto code = static_cast<uint32_t>(c.c);
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << code;
    EXPECT_EQ(is_numeric(c.c), c.numeric) << code;
    EXPECT_EQ(is_decimal_digit(c.c), c.digit) << code;
    EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric) << code;
    EXPECT_EQ(is_white_space(c.c), c.white) << code;
    EXPECT_EQ(needs_debug_escape(c.c), c.escaped) << code;
  }
}

TEST(UnicodeTest, TrimsWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\t a b\n", "a b"},
      {"   ", ""},
      {"", ""},
      {"\u00A0\u3000x\u2029\u0085", "x"},
      {"x\u200B", "x\u200B"},  // zero-width space is not white space
      {" \xE2\x80", "\xE2\x80"},  // an ill-formed tail stays
      {"\x80 ", "\x80"},
      {"é ", "é"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trim_white_space(text), expected) << text;
}

TEST(UnicodeTest, FullCaseMapping) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      // text, lower, upper
      {"Hello, World", "hello, world", "HELLO, WORLD"},
      {"straße", "straße", "STRASSE"},
      {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος.", "ΟΔΟΣ ΟΔΟΣ."},  // lower: final sigma where a word ends
      {"Σ", "σ", "Σ"},                                // no word before it: not final
      {"İstanbul", "i̇stanbul", "İSTANBUL"},          // language-independent: dotted i keeps its dot
      {"ŉ", "ŉ", "ʼN"},
      {"ﬁ", "ﬁ", "FI"},
      {"", "", ""},
      {"ok\x80Ä", "ok\x80ä", "OK\x80Ä"},  // ill-formed bytes are kept
  };
  for (const auto& [text, lower, upper] : cases) {
    EXPECT_EQ(to_lower(text), lower) << text;
    EXPECT_EQ(to_upper(text), upper) << text;
  }
}

TEST(UnicodeTest, CharacterCaseMapping) {
  const std::tuple<char32_t, std::string_view, std::string_view> cases[] = {
      {U'A', "a", "A"}, {U'ß', "ß", "SS"}, {U'Σ', "σ", "Σ"}, {U'İ', "i̇", "İ"}, {U'ǅ', "ǆ", "Ǆ"}, {U'€', "€", "€"},
  };
  for (const auto& [c, lower, upper] : cases) {
    std::string l, u;
    append_lower(l, c);
    append_upper(u, c);
    EXPECT_EQ(l, lower) << static_cast<uint32_t>(c);
    EXPECT_EQ(u, upper) << static_cast<uint32_t>(c);
  }
  EXPECT_EQ(simple_upper(U'ß'), U'ß');
  EXPECT_EQ(simple_upper(U'é'), U'É');
  EXPECT_EQ(simple_lower(U'Σ'), U'σ');
  EXPECT_EQ(simple_lower(U'Z'), U'z');
  EXPECT_EQ(simple_lower(0x110000), 0x110000u);
}

// The library's mapping of a whole text at once, with the root locale's
// map opened once, into `out`: what every mapping here must give.
void icu_map(std::string_view text, bool lower, std::string& out) {
  static UCaseMap* const map = [] {
    UErrorCode error = U_ZERO_ERROR;
    return ucasemap_open("", 0, &error);
  }();
  UErrorCode error = U_ZERO_ERROR;
  out.resize(text.size() * 3 + 16);
  const auto mapper = lower ? ucasemap_utf8ToLower : ucasemap_utf8ToUpper;
  const int32_t length = mapper(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                static_cast<int32_t>(text.size()), &error);
  EXPECT_TRUE(U_SUCCESS(error));
  out.resize(static_cast<size_t>(std::max(length, 0)));
}

std::string icu_whole(std::string_view text, bool lower) {
  std::string out;
  icu_map(text, lower, out);
  return out;
}

// A long text maps a piece at a time, and the pieces give the whole text's
// mapping: a final sigma is told as in the whole text wherever the pieces
// are cut, and a text with capital sigmas and case-ignorable marks
// throughout, where no cut is sound, maps as a whole too.
TEST(UnicodeTest, ALongTextMapsAsAWhole) {
  // Cased letters, capital sigmas, case-ignorable marks (an apostrophe, a
  // full stop, a combining acute, a soft hyphen), spaces, letters whose
  // mapping grows, and ill-formed bytes.
  const std::string_view pieces[] = {"A", "a", "Ω", "ω", "Σ", "Σ", "Σ", "'", ".", "\u0301", "\u00AD",
                                     " ", "7", "ß", "İ", "ŉ", "\xFF", "\x80", "\xE2\x82"};
  std::mt19937 random(82);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::string mixed;
  while (mixed.size() < 3 * kPollBytes + 100) mixed += pieces[pick(random)];
  std::string sigmas;
  while (sigmas.size() < 3 * kPollBytes) sigmas += random() % 2 ? "Σ'" : "ΣΣ\u0301";
  for (const std::string& text : {mixed, sigmas, "a" + sigmas + "a", sigmas + " x"}) {
    EXPECT_EQ(to_lower(text), icu_whole(text, true));
    EXPECT_EQ(to_upper(text), icu_whole(text, false));
  }
}

// Every scalar value maps as the library maps it: alone (one character's
// mapping, as title and capitalize ask for it) and within one text holding
// them all in order.
TEST(UnicodeTest, EveryCharacterMapsAsTheLibraryMapsIt) {
  std::string all, mapped, expected;
  for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
    if (!is_scalar_value(c)) continue;
    const size_t at = all.size();
    append_utf8(all, c);
    const std::string_view alone = std::string_view(all).substr(at);
    for (const bool lower : {true, false}) {
      mapped.clear();
      lower ? append_lower(mapped, c) : append_upper(mapped, c);
      icu_map(alone, lower, expected);
      // Stop at the first difference: a million failures would say no more.
      ASSERT_EQ(mapped, expected) << std::hex << static_cast<uint32_t>(c) << (lower ? " lower" : " upper");
    }
  }
  EXPECT_EQ(to_lower(all), icu_whole(all, true));
  EXPECT_EQ(to_upper(all), icu_whole(all, false));
  // A value that is no scalar value maps to U+FFFD.
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string lower, upper;
    append_lower(lower, c);
    append_upper(upper, c);
    EXPECT_EQ(lower, "\uFFFD");
    EXPECT_EQ(upper, "\uFFFD");
  }
}

// Texts mixing what a mapping must get right map as the library maps them:
// ASCII, letters of two, three and four bytes, mappings that change the
// length (up to three times the bytes, so the room made for the result must
// grow), title-case letters, capital sigmas beside cased letters,
// case-ignorable marks and ill-formed bytes, and appended after what the
// result already holds. Their characters are counted as decoded.
TEST(UnicodeTest, TextsMapAsTheLibraryMapsThem) {
  const std::string_view pieces[] = {
      "a", "Z", "7", " ", "-", "'", ".", "\u00B7",  // middle dot: case-ignorable
      "é", "É", "à", "ß", "ẞ", "Ω", "\u2126",  // the ohm sign lower-cases to ω
      "ж", "Ж", "ı", "İ", "ŉ", "ǅ", "ǰ", "ɐ", "Ⱥ", "K",  // the Kelvin sign
      "Σ", "Σ", "σ", "ς", "ΐ", "ᾷ", "\u0345", "\u0301", "\u00AD", "ﬃ", "字", "😀", "𐐀", "𐐨",
      "\xFF", "\x80", "\xC3", "\xE2\x82", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xEF\xBF\xBF",
      "\xF4\x90\x80\x80", "\xF0\x9F\x98"};
  std::mt19937 random(109);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (size_t count = random() % 12; count > 0; --count) text += pieces[pick(random)];
    texts.push_back(std::move(text));
  }
  std::string long_mixed;
  while (long_mixed.size() < 2 * kPollBytes + 50) long_mixed += pieces[pick(random)];
  texts.push_back(long_mixed);
  std::string tripled = "x";  // every letter of it maps to three times its bytes
  for (int i = 0; i < 5000; ++i) tripled += "ΐ";
  texts.push_back(tripled + "AΣ");
  // Letters that lengthen by a byte (ŉ in upper case, İ in lower case)
  // among many that keep their length: the room grows all along.
  std::string lengthening;
  for (int i = 0; i < 3000; ++i) lengthening += "ŉİéжx";
  texts.push_back(lengthening);
  texts.push_back("é" + std::string(kPollBytes + 3, 'a') + "ΣΣ ß");
  for (const std::string& text : texts) {
    ASSERT_EQ(to_lower(text), icu_whole(text, true)) << text;
    ASSERT_EQ(to_upper(text), icu_whole(text, false)) << text;
    // The count tells the characters by their bytes as decoding them does.
    size_t decoded = 0;
    for (size_t at = 0; at < text.size(); at += decode(text, at).length) ++decoded;
    ASSERT_EQ(count_chars(text), decoded) << text;
  }
  for (const std::string& text : {texts[1], long_mixed, tripled, lengthening}) {
    std::string lower = "Σ held";
    std::string upper = "ß held";
    append_lower(lower, text);
    append_upper(upper, text);
    EXPECT_EQ(lower, "Σ held" + icu_whole(text, true));
    EXPECT_EQ(upper, "ß held" + icu_whole(text, false));
  }
}

}  // namespace
}  // namespace zelk::values::unicode
