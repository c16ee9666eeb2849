// Unicode services on ICU, with ASCII fast paths and a table for case
// mapping. Walks over a long text poll the thread's work watch a piece at a
// time (work_poll.h).
#include "engine/values/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/values/work_poll.h"

namespace zelk::values::unicode {

namespace {

constexpr size_t kWordBytes = sizeof(uint64_t);
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
// The longest UTF-8 form of one code point.
constexpr size_t kMaxUtf8Length = 4;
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

// Case mapping in the root locale reads context for one character only: a
// capital sigma lower-cases to a final "ς" when a cased letter comes before
// it and none after it. Every other character maps on its own, so a text
// maps a character at a time by table (below), the sigma by its context.
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr char32_t kFirstTwoByte = 0x80;
constexpr char32_t kFirstThreeByte = 0x800;
constexpr unsigned kTwoByteCount = kFirstThreeByte - kFirstTwoByte;

// The loops over characters tell the common ones by their bytes, without
// decoding: a two-byte character is a lead byte from 0xC2 to 0xDF (0xC0
// and 0xC1 would make overlong forms) and a continuation byte; a
// three-byte one is below. The code point of the three-byte character at
// s[i] (i < n), or 0 when none starts there: a lead byte from 0xE0 to 0xEF
// and two continuation bytes, neither an overlong form nor a surrogate.
inline char32_t three_byte_at(const unsigned char* s, size_t i, size_t n) {
  if ((s[i] & 0xF0u) != 0xE0u || n - i < 3) return 0;
  const unsigned second = s[i + 1] ^ 0x80u;
  const unsigned third = s[i + 2] ^ 0x80u;
  const char32_t c = (s[i] & 0x0Fu) << 12 | second << 6 | third;
  return (second | third) < 0x40u && c >= 0x800 && c - 0xD800u >= 0x800u ? c : 0;
}

// The start of the code point that holds byte `at` (or `at` itself when
// the bytes before it are no lead of a sequence reaching it).
size_t code_point_start(std::string_view text, size_t at) {
  size_t start = at;
  while (start > 0 && at - start < kMaxUtf8Length - 1 && is_continuation_byte(text[start])) --start;
  return start;
}

bool is_case_ignorable(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE); }
bool is_cased(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); }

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

// The lower case of the capital sigma at text[at, at + length).
char32_t lower_sigma(std::string_view text, size_t at, size_t length) {
  const bool final = cased_letter_next(text, at, false) && !cased_letter_next(text, at + length, true);
  return final ? kFinalSigma : kSmallSigma;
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

// --- The case table ----------------------------------------------------------
//
// Each character's full mapping, upper and lower, in UTF-8. The two-byte
// characters (U+0080 to U+07FF: the Latin, Greek, Cyrillic, Armenian,
// Hebrew and Arabic letters) sit in one flat table, filled from ICU the
// first time a text needs it; the rest in blocks of 64 code points, each
// filled the first time a text holds one of its characters. Both are kept
// for the process: a character then costs a look-up, not a pass through ICU.

enum Casing : uint8_t { kUpper = 0, kLower = 1 };

constexpr Utf8Mapper kIcuMapper[] = {ucasemap_utf8ToUpper, ucasemap_utf8ToLower};

// A character's mapping: its bytes, then their count in the last byte, so
// that one 8-byte copy writes any of them. A count of 0 leaves the
// character to its context or to ICU alone: the capital sigma in
// lower-casing, and a mapping longer than the entry holds (none is today:
// the longest takes six bytes).
struct alignas(8) MappedChar {
  char bytes[7];
  uint8_t length;
};
static_assert(sizeof(MappedChar) == 8);

constexpr size_t kBlockBits = 6;
constexpr size_t kBlockSize = size_t{1} << kBlockBits;
constexpr char32_t kBlockMask = kBlockSize - 1;
constexpr size_t kBlockCount = (size_t{kMaxCodePoint} >> kBlockBits) + 1;

// The entries of the 64 code points from `first` in one mapping: the
// block's scalar values, each followed by a NUL, mapped by ICU in one call;
// the NULs map to themselves and cut the result apart. Where ICU cannot
// map, the simple mapping, as a whole text's mapping falls back to it.
void fill_mapping(MappedChar* entries, char32_t first, Casing casing) {
  std::string source;
  for (char32_t c = first; c < first + kBlockSize; ++c) {
    if (is_scalar_value(c)) append_utf8(source, c);
    source += '\0';
  }
  std::string mapped;
  const bool by_icu = map_with_icu(kIcuMapper[casing], source, mapped) &&
                      static_cast<size_t>(std::count(mapped.begin(), mapped.end(), '\0')) == kBlockSize;
  size_t from = 0;
  for (char32_t c = first; c < first + kBlockSize; ++c) {
    MappedChar& entry = entries[c - first];
    entry = {};
    std::string_view one;
    std::string simple;
    if (by_icu) {
      const size_t end = mapped.find('\0', from);
      one = std::string_view(mapped).substr(from, end - from);
      from = end + 1;
    } else {
      append_utf8(simple, casing == kUpper ? simple_upper(c) : simple_lower(c));
      one = simple;
    }
    if (!is_scalar_value(c) || (casing == kLower && c == kCapitalSigma)) continue;
    if (one.size() > sizeof entry.bytes) continue;
    std::memcpy(entry.bytes, one.data(), one.size());
    entry.length = static_cast<uint8_t>(one.size());
  }
}

// By Casing, then code point - 0x80. `no_longer` holds the entries whose
// mapping takes no more than the character's two bytes (every one but a
// few rare letters'), and 0 for the rest, for the loop that needs no check
// of its room.
struct TwoByteTable {
  MappedChar mapped[2][kTwoByteCount];
  MappedChar no_longer[2][kTwoByteCount];
};

[[gnu::noinline]] const TwoByteTable* make_two_byte_table() {
  auto* table = new TwoByteTable;
  for (const Casing casing : {kUpper, kLower}) {
    for (char32_t first = kFirstTwoByte; first < kFirstThreeByte; first += kBlockSize)
      fill_mapping(&table->mapped[casing][first - kFirstTwoByte], first, casing);
    for (size_t i = 0; i < kTwoByteCount; ++i) {
      const MappedChar& entry = table->mapped[casing][i];
      table->no_longer[casing][i] = entry.length <= 2 ? entry : MappedChar{};
    }
  }
  return table;
}

const TwoByteTable& two_byte_table() {
  static const TwoByteTable* const table = make_two_byte_table();
  return *table;
}

struct CaseBlock {
  MappedChar mapped[2][kBlockSize];  // by Casing, then code point & kBlockMask
};

// The blocks of three- and four-byte characters filled so far, by code
// point >> kBlockBits; never freed.
constinit std::atomic<const CaseBlock*> g_case_blocks[kBlockCount] = {};
constinit std::mutex g_case_blocks_filling;

[[gnu::noinline]] const CaseBlock* fill_case_block(size_t index) {
  const std::lock_guard<std::mutex> lock(g_case_blocks_filling);
  if (const CaseBlock* filled = g_case_blocks[index].load(std::memory_order_acquire)) return filled;
  auto* block = new CaseBlock;
  const auto first = static_cast<char32_t>(index << kBlockBits);
  for (const Casing casing : {kUpper, kLower}) fill_mapping(block->mapped[casing], first, casing);
  g_case_blocks[index].store(block, std::memory_order_release);
  return block;
}

// The entry of scalar value `c`, from U+0800 on.
inline const MappedChar& block_entry(char32_t c, Casing casing) {
  const size_t index = c >> kBlockBits;
  const CaseBlock* block = g_case_blocks[index].load(std::memory_order_acquire);
  if (block == nullptr) [[unlikely]]
    block = fill_case_block(index);
  return block->mapped[casing][c & kBlockMask];
}

// The entry of scalar value `c` (not ASCII).
const MappedChar& case_entry(char32_t c, Casing casing) {
  if (c < kFirstThreeByte) return two_byte_table().mapped[casing][c - kFirstTwoByte];
  return block_entry(c, casing);
}

constexpr char ascii_mapped(char c, Casing casing) { return casing == kUpper ? ascii_upper(c) : ascii_lower(c); }

// An ASCII text's mapping appended to `out`, byte for byte, a piece of
// kPollBytes at a time, polling between pieces. The byte's mapping is
// written into the loop: the common text costs no call per byte.
template <Casing kCasing>
void map_ascii(std::string& out, std::string_view text) {
  const size_t base = out.size();
  out.resize(base + text.size());
  char* mapped = out.data() + base;
  for (size_t from = 0; from < text.size(); from += kPollBytes) {
    if (from > 0) poll_work();
    const size_t to = std::min(text.size(), from + kPollBytes);
    for (size_t i = from; i < to; ++i) mapped[i] = ascii_mapped(text[i], kCasing);
  }
}

// Bytes kept free past the room's end, where an entry's 8-byte copy may
// reach: the loop below copies one with room for at least its two or
// three bytes.
constexpr size_t kSpareBytes = 8;

// A mapping being written into `out`'s room: at `dst`, with room up to
// `end` and kSpareBytes more behind it.
struct MappedText {
  std::string& out;
  char* dst;
  char* end;

  size_t room() const { return static_cast<size_t>(end - dst); }

  // Room for `bytes` more before `end`.
  void make_room(size_t bytes) {
    const size_t written = static_cast<size_t>(dst - out.data());
    out.resize(std::max(out.size(), written + bytes + kSpareBytes));
    dst = out.data() + written;
    end = out.data() + out.size() - kSpareBytes;
  }

  void append(std::string_view bytes) {
    if (bytes.size() > room()) make_room(bytes.size());
    std::memcpy(dst, bytes.data(), bytes.size());
    dst += bytes.size();
  }
};

// Maps the character at text[at], whatever it is (an ill-formed sequence
// is kept as it is); where the next one starts.
[[gnu::noinline]] size_t map_one(MappedText& mapped, std::string_view text, size_t at, Casing casing) {
  const Decoded d = decode(text, at);
  if (!d.valid) {
    mapped.append(text.substr(at, d.length));
  } else if (d.code_point < 0x80) {
    const char byte = ascii_mapped(static_cast<char>(d.code_point), casing);
    mapped.append(std::string_view(&byte, 1));
  } else if (const MappedChar& entry = case_entry(d.code_point, casing); entry.length != 0) {
    mapped.append(std::string_view(entry.bytes, entry.length));
  } else if (casing == kLower && d.code_point == kCapitalSigma) {
    mapped.append(encode(lower_sigma(text, at, d.length)));
  } else {
    std::string apart;
    append_mapped(apart, d.code_point, kIcuMapper[casing], casing == kUpper ? simple_upper : simple_lower);
    mapped.append(apart);
  }
  return at + d.length;
}

// A text's mapping appended to `out`, a character at a time, its first
// `ascii` bytes ASCII. The room made is the text's size, which most
// mappings keep, and grows where one lengthens the text. The tight loop
// takes ASCII and the characters of two and three bytes whose mapping is
// no longer than they are, so it starts with room for the rest of the text
// and needs no other check of its room; it stops a byte before the text's
// end (a character's second byte is then read unchecked) and every
// kPollBytes to poll. `map_one` takes the rest.
template <Casing kCasing>
[[gnu::noinline]] void map_by_table(std::string& out, std::string_view text, size_t ascii) {
  const size_t base = out.size();
  out.resize(base + text.size() + kSpareBytes);
  MappedText mapped{out, out.data() + base, out.data() + out.size() - kSpareBytes};
  for (size_t from = 0; from < ascii; from += kPollBytes) {
    if (from > 0) poll_work();
    const size_t to = std::min(ascii, from + kPollBytes);
    for (size_t i = from; i < to; ++i) mapped.dst[i] = ascii_mapped(text[i], kCasing);
  }
  mapped.dst += ascii;
  const auto& no_longer = two_byte_table().no_longer[kCasing];
  const auto* const s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = ascii, poll_at = ascii + kPollBytes; i < n;) {
    if (i >= poll_at) {
      poll_work();
      poll_at = i + kPollBytes;
    }
    if (mapped.room() < n - i) mapped.make_room(n - i);
    const size_t stretch_end = std::min(n - 1, poll_at);
    char* dst = mapped.dst;
    while (i < stretch_end) {
      const unsigned char byte = s[i];
      if (byte < 0x80) {
        *dst++ = ascii_mapped(static_cast<char>(byte), kCasing);
        ++i;
        continue;
      }
      // An entry holding no mapping (0), or one longer than its character,
      // leaves the character to map_one.
      const unsigned lead = byte - 0xC2u;
      const unsigned trail = s[i + 1] ^ 0x80u;
      if (lead < 0xE0u - 0xC2u && trail < 0x40u) {
        const MappedChar& entry = no_longer[lead << 6 | trail];
        const unsigned length = entry.length;
        if (length == 0) break;
        std::memcpy(dst, &entry, sizeof entry);
        dst += length;
        i += 2;
        continue;
      }
      const char32_t c = three_byte_at(s, i, n);
      if (c == 0) break;
      const MappedChar& entry = block_entry(c, kCasing);
      const unsigned length = entry.length;
      if (length - 1 >= 3) break;
      std::memcpy(dst, &entry, sizeof entry);
      dst += length;
      i += 3;
    }
    mapped.dst = dst;
    if (i < n && (i + 1 == n || s[i] >= 0x80)) i = map_one(mapped, text, i, kCasing);
  }
  out.resize(static_cast<size_t>(mapped.dst - out.data()));
}

template <Casing kCasing>
void append_case_mapped(std::string& out, std::string_view text) {
  const size_t ascii = ascii_run(text, 0);
  if (ascii == text.size()) return map_ascii<kCasing>(out, text);
  map_by_table<kCasing>(out, text, ascii);
}

template <Casing kCasing>
void append_case_mapped(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += ascii_mapped(static_cast<char>(c), kCasing);
    return;
  }
  if (!is_scalar_value(c)) {
    append_utf8(out, c);
    return;
  }
  const MappedChar& entry = case_entry(c, kCasing);
  if (entry.length != 0) {
    out.append(entry.bytes, entry.length);
    return;
  }
  // Alone, a capital sigma has no cased letter before it: not final.
  append_mapped(out, c, kIcuMapper[kCasing], kCasing == kUpper ? simple_upper : simple_lower);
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

namespace {

// How many bytes the character at text[at] takes, out of the loops that
// rarely need it.
[[gnu::noinline]] size_t character_length(std::string_view text, size_t at) { return decode(text, at).length; }

}  // namespace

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
namespace {

// The characters of text[from..], where text[0, from) holds `from` ASCII
// bytes; count_chars' loop, apart from its check of an ASCII text.
[[gnu::noinline]] size_t count_chars_from(std::string_view text, size_t from) {
  const auto* const s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t count = from;
  for (size_t i = from, piece = kPollBytes; i < n;) {
    if (i >= piece) {
      poll_work();
      piece = i + kPollBytes;
    }
    const size_t limit = std::min(n, piece);
    const size_t ascii = ascii_run(text.substr(0, limit), i);
    count += ascii;
    i += ascii;
    // Then a character at a time up to two ASCII bytes in a row, which the
    // run above takes a word at a time; the loop stops a byte before the
    // text's end so the next byte is read unchecked.
    for (const size_t pairs_end = std::min(limit, n - 1); i < pairs_end; ++count) {
      const unsigned char byte = s[i];
      const unsigned char next = s[i + 1];
      if (byte < 0x80) {
        if (next < 0x80) break;
        ++i;
      } else if (byte - 0xC2u < 0xE0u - 0xC2u && (next ^ 0x80u) < 0x40u) {
        i += 2;
      } else if (three_byte_at(s, i, n) != 0) {
        i += 3;
      } else {
        i += character_length(text, i);
      }
    }
    // The last byte alone is one character, well-formed or not.
    if (i + 1 == n) {
      ++i;
      ++count;
    }
  }
  return count;
}

}  // namespace

size_t count_chars(std::string_view text) {
  const size_t ascii = ascii_run(text.substr(0, std::min(text.size(), kPollBytes)), 0);
  return ascii == text.size() ? ascii : count_chars_from(text, ascii);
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

void append_lower(std::string& out, char32_t c) { append_case_mapped<kLower>(out, c); }

void append_upper(std::string& out, char32_t c) { append_case_mapped<kUpper>(out, c); }

void append_lower(std::string& out, std::string_view text) { append_case_mapped<kLower>(out, text); }

void append_upper(std::string& out, std::string_view text) { append_case_mapped<kUpper>(out, text); }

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
