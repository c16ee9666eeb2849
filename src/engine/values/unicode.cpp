// Unicode services on ICU, with ASCII fast paths. Walks over a long text
// poll the thread's work watch a piece at a time (work_poll.h).
#include "engine/values/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/values/work_poll.h"

namespace zelk::values::unicode {

namespace {

constexpr size_t kWordBytes = sizeof(uint64_t);
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
// The longest UTF-8 form of one code point.
constexpr size_t kMaxUtf8Length = 4;
// ICU measures texts in 32-bit lengths; case mapping can triple a text.
constexpr size_t kMaxIcuTextLength = std::numeric_limits<int32_t>::max() / 4;
// Room for the full case mapping of one character (at most three characters).
constexpr size_t kMaxMappingLength = 32;

bool is_ascii_byte(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The number of ASCII bytes at the start of text[at..], read a word at a time.
size_t ascii_run(std::string_view text, size_t at) {
  size_t i = at;
  while (i + kWordBytes <= text.size()) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, kWordBytes);
    if (word & kHighBits) break;
    i += kWordBytes;
  }
  while (i < text.size() && is_ascii_byte(text[i])) ++i;
  return i - at;
}

bool is_ascii(std::string_view text) { return ascii_run(text, 0) == text.size(); }

constexpr bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The root locale's case mapping, opened once and only read after.
const UCaseMap* case_map() {
  static const UCaseMap* map = [] {
    UErrorCode error = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", 0, &error);
    return U_SUCCESS(error) ? opened : nullptr;
  }();
  return map;
}

using Utf8Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Maps a text through ICU; false when ICU is unavailable or fails.
bool map_with_icu(Utf8Mapper mapper, std::string_view text, std::string& out) {
  const UCaseMap* map = case_map();
  if (map == nullptr) return false;
  const size_t start = out.size();
  size_t capacity = text.size() + text.size() / 2 + kMaxMappingLength;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + capacity);
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = mapper(map, out.data() + start, static_cast<int32_t>(capacity), text.data(),
                                  static_cast<int32_t>(text.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR && length > 0) {
      capacity = static_cast<size_t>(length);
      continue;
    }
    if (U_FAILURE(error) || length < 0) break;
    out.resize(start + static_cast<size_t>(length));
    return true;
  }
  out.resize(start);
  return false;
}

// Case mapping maps a long text a piece at a time, polling between pieces
// (work_poll.h): kPollBytes a piece, cut where the mapping of the two sides
// apart is the mapping of the whole.
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the code point that holds byte `at` (or `at` itself when
// the bytes before it are no lead of a sequence reaching it).
size_t code_point_start(std::string_view text, size_t at) {
  size_t start = at;
  while (start > 0 && at - start < kMaxUtf8Length - 1 && is_continuation_byte(text[start])) --start;
  return start;
}

bool is_case_ignorable(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE); }
bool is_cased(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); }

// Upper-casing reads no context: any character boundary will do.
bool upper_splits_at(std::string_view, size_t) { return true; }

// Lower-casing reads one context: whether a capital sigma is final, from
// the nearest characters around it that are not case-ignorable. Where the
// characters on both sides of `at` are well formed, not case-ignorable and
// no capital sigma, no sigma's look reaches across `at`.
bool lower_splits_at(std::string_view text, size_t at) {
  const auto plain = [](const Decoded& d) {
    return d.valid && d.code_point != kCapitalSigma && !is_case_ignorable(d.code_point);
  };
  const size_t before = code_point_start(text, at - 1);
  const Decoded left = decode(text, before);
  return before + left.length == at && plain(left) && plain(decode(text, at));
}

// Whether a cased letter comes next from the character starting at `at`
// on (forward) or ending at `at` back (not forward), case-ignorable
// characters skipped and an ill-formed sequence taken as the text's end,
// as the case mapping itself reads.
bool cased_letter_next(std::string_view text, size_t at, bool forward) {
  for (size_t walked = 0;; ++walked) {
    poll_element(walked);
    if (forward ? at >= text.size() : at == 0) return false;
    const size_t start = forward ? at : code_point_start(text, at - 1);
    const Decoded d = decode(text, start);
    if (!d.valid || (!forward && start + d.length != at)) return false;
    if (!is_case_ignorable(d.code_point)) return is_cased(d.code_point);
    at = forward ? start + d.length : start;
  }
}

// text[from, to) lower-cased a character at a time, as a whole-text
// lower-casing does it: a capital sigma final ("ς") when a cased letter
// comes before it and none after it.
void lower_each(std::string& out, std::string_view text, size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    const Decoded d = decode(text, i);
    if (!d.valid) {
      out.append(text.substr(i, d.length));
    } else if (d.code_point == kCapitalSigma) {
      const bool final = cased_letter_next(text, i, false) && !cased_letter_next(text, i + d.length, true);
      append_utf8(out, final ? kFinalSigma : kSmallSigma);
    } else {
      append_lower(out, d.code_point);
    }
    i += d.length;
  }
}

// text[from, to) upper-cased a character at a time.
void upper_each(std::string& out, std::string_view text, size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    const Decoded d = decode(text, i);
    if (d.valid)
      append_upper(out, d.code_point);
    else
      out.append(text.substr(i, d.length));
    i += d.length;
  }
}

// One case mapping of a text that is not all ASCII: through ICU a piece at
// a time, cut where `splits_at` says the two sides map apart as the whole
// does; a character at a time (`each`, reading the context the mapping
// reads) where no such cut comes within a piece's length, and for a text
// too long for ICU or when ICU fails.
struct CaseMapping {
  Utf8Mapper icu;
  bool (*splits_at)(std::string_view, size_t);
  void (*each)(std::string&, std::string_view, size_t, size_t);
};

// The character boundary a piece's length after `at`, or the text's end.
size_t piece_end(std::string_view text, size_t at) {
  return text.size() - at <= kPollBytes ? text.size() : code_point_start(text, at + kPollBytes);
}

// The first sound cut after `at` (a character boundary below the text's
// end) and before `limit`, or where the search passed `limit`.
size_t next_cut(const CaseMapping& mapping, std::string_view text, size_t at, size_t limit) {
  do {
    at += decode(text, at).length;
  } while (at < text.size() && at < limit && !mapping.splits_at(text, at));
  return at;
}

bool sound_cut(const CaseMapping& mapping, std::string_view text, size_t at) {
  return at >= text.size() || mapping.splits_at(text, at);
}

// An ASCII text's mapping appended to `out`, byte for byte, a piece of
// kPollBytes at a time, polling between pieces. The byte's mapping is
// written into the loop: the common text costs no call per byte.
template <char (*kAscii)(char)>
void map_ascii(std::string& out, std::string_view text) {
  const size_t base = out.size();
  out.resize(base + text.size());
  char* mapped = out.data() + base;
  for (size_t from = 0; from < text.size(); from += kPollBytes) {
    if (from > 0) poll_work();
    const size_t to = std::min(text.size(), from + kPollBytes);
    for (size_t i = from; i < to; ++i) mapped[i] = kAscii(text[i]);
  }
}

// The mapping of a text that is not all ASCII appended to `out`, a piece of
// about kPollBytes at a time, polling between pieces.
void map_text(std::string& out, std::string_view text, const CaseMapping& mapping) {
  out.reserve(out.size() + text.size());
  if (text.size() > kMaxIcuTextLength) {
    for (size_t from = 0; from < text.size(); from = piece_end(text, from)) {
      poll_work();
      mapping.each(out, text, from, piece_end(text, from));
    }
    return;
  }
  for (size_t from = 0; from < text.size();) {
    poll_work();
    size_t to = text.size();
    if (text.size() - from > kPollBytes) {
      const size_t aim = piece_end(text, from);
      to = sound_cut(mapping, text, aim) ? aim : next_cut(mapping, text, aim, aim + kPollBytes);
    }
    if (!sound_cut(mapping, text, to)) {
      // No sound cut within a piece's length: a character at a time, a
      // piece at a time, up to the next sound cut.
      to = from;
      do {
        const size_t end = next_cut(mapping, text, to, piece_end(text, to));
        mapping.each(out, text, to, end);
        to = end;
        poll_work();
      } while (!sound_cut(mapping, text, to));
    } else if (!map_with_icu(mapping.icu, text.substr(from, to - from), out)) {
      mapping.each(out, text, from, to);
    }
    from = to;
  }
}

void append_mapped(std::string& out, char32_t c, Utf8Mapper mapper, char32_t (*simple)(char32_t)) {
  if (!is_scalar_value(c)) {
    append_utf8(out, c);
    return;
  }
  std::string source;
  append_utf8(source, c);
  if (!map_with_icu(mapper, source, out)) append_utf8(out, simple(c));
}

}  // namespace

Decoded decode(std::string_view text, size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return {byte, 1, true};
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // Longer texts are decoded through a window: one code point needs at most four bytes.
  const size_t window = std::min(text.size() - at, kMaxUtf8Length);
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes + at, i, static_cast<int32_t>(window), c);
  if (c < 0) return {kReplacementCharacter, static_cast<size_t>(i), false};
  return {static_cast<char32_t>(c), static_cast<size_t>(i), true};
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    i += ascii_run(text, i);
    if (i >= text.size()) break;
    const Decoded d = decode(text, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  if (!is_scalar_value(c)) c = kReplacementCharacter;
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x800) {
    out += byte(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    out += byte(0xE0 | (c >> 12));
    out += byte(0x80 | ((c >> 6) & 0x3F));
  } else {
    out += byte(0xF0 | (c >> 18));
    out += byte(0x80 | ((c >> 12) & 0x3F));
    out += byte(0x80 | ((c >> 6) & 0x3F));
  }
  out += byte(0x80 | (c & 0x3F));
}

std::string encode(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// count_chars and byte_offset read a piece of kPollBytes at a time and
// poll between pieces (work_poll.h).
size_t count_chars(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0, piece = kPollBytes; i < text.size();) {
    if (i >= piece) {
      poll_work();
      piece = i + kPollBytes;
    }
    const size_t ascii = ascii_run(text.substr(0, std::min(text.size(), piece)), i);
    count += ascii;
    i += ascii;
    if (i >= text.size()) break;
    if (i >= piece) continue;
    i += decode(text, i).length;
    ++count;
  }
  return count;
}

size_t byte_offset(std::string_view text, size_t index) {
  size_t i = 0;
  for (size_t piece = kPollBytes; index > 0 && i < text.size();) {
    if (i >= piece) {
      poll_work();
      piece = i + kPollBytes;
    }
    const size_t ascii = std::min(ascii_run(text.substr(0, std::min(text.size(), piece)), i), index);
    i += ascii;
    index -= ascii;
    if (index == 0 || i >= text.size()) break;
    i += decode(text, i).length;
    --index;
  }
  return i;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return ascii_letter(c);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return ascii_digit(c);
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

bool is_decimal_digit(char32_t c) {
  if (c < 0x80) return ascii_digit(c);
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return ascii_letter(c) || ascii_digit(c);
  return is_alphabetic(c) || is_numeric(c);
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool needs_debug_escape(char32_t c) {
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  if (c > kMaxCodePoint) return true;
  const auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:  // the space itself is ASCII
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return true;
    default:
      return u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND);
  }
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  for (size_t walked = 0; begin < text.size(); ++walked) {
    poll_element(walked);
    const Decoded d = decode(text, begin);
    if (!d.valid || !is_white_space(d.code_point)) break;
    begin += d.length;
  }
  size_t end = text.size();
  for (size_t walked = 0; end > begin; ++walked) {
    poll_element(walked);
    // Step back to the start of the last character (at most four bytes).
    size_t start = end - 1;
    while (start > begin && end - start < kMaxUtf8Length && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const Decoded d = decode(text, start);
    if (start + d.length != end || !d.valid || !is_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(ascii_lower(static_cast<char>(c)));
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

char32_t simple_upper(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(ascii_upper(static_cast<char>(c)));
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += ascii_lower(static_cast<char>(c));
    return;
  }
  append_mapped(out, c, ucasemap_utf8ToLower, simple_lower);
}

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += ascii_upper(static_cast<char>(c));
    return;
  }
  append_mapped(out, c, ucasemap_utf8ToUpper, simple_upper);
}

void append_lower(std::string& out, std::string_view text) {
  if (is_ascii(text)) return map_ascii<ascii_lower>(out, text);
  map_text(out, text, {ucasemap_utf8ToLower, lower_splits_at, lower_each});
}

void append_upper(std::string& out, std::string_view text) {
  if (is_ascii(text)) return map_ascii<ascii_upper>(out, text);
  map_text(out, text, {ucasemap_utf8ToUpper, upper_splits_at, upper_each});
}

std::string to_lower(std::string_view text) {
  std::string out;
  append_lower(out, text);
  return out;
}

std::string to_upper(std::string_view text) {
  std::string out;
  append_upper(out, text);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace zelk::values::unicode
