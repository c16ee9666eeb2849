// The blob module's byte-level routines against Python's base64, hashlib
// and bytes.decode (errors "replace" and "ignore"), whose outputs fill the
// tables below.
#include "engine/stdlib/blob/blob.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/stdlib/blob/digests.h"
#include "engine/values/bits.h"

namespace zelk::stdlib::blob {
namespace {

using values::ExpressionError;

// Checks base64 coding, UTF-8 decoding in its three error modes, and the MD5, SHA-1 and SHA-256
// digests against fixed expected outputs. Inputs are written as hex and turned into bytes here,
// and decoded text is turned back into hex, so that malformed or unprintable bytes compare and
// print as plain ASCII. The tests share no state beyond these two helpers.
std::vector<uint8_t> bytes(std::string_view hex) { return values::Blob::from_hex(hex).bytes; }

// The cast lets the string's chars be read as unsigned bytes without a copy, so the text must stay
// alive until the hex has been built.
std::string hex_of(std::string_view text) {
  return hex_text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(BlobBase64, RoundTripsAgainstTheOracle) {
  // The lengths cover every remainder modulo three, and so no padding, one "=" and two. In "fbff"
  // the 16 bits split into 111110, 111111 and 1111 filled up with 00, which are 62, 63 and 60,
  // hence "+/8=".
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"00", "AA=="},
      {"ff", "/w=="},
      {"0001", "AAE="},
      {"fffe", "//4="},
      {"000102", "AAEC"},
      {"fbff", "+/8="},
      {"fbffbf", "+/+/"},
      {"00010203", "AAECAw=="},
      {"0001020304", "AAECAwQ="},
      {"6162636465666768", "YWJjZGVmZ2g="},
  };
  for (const auto& [hex, text] : cases) {
    SCOPED_TRACE(hex);
    EXPECT_EQ(to_base64(bytes(hex)), text);
    // Comparing optionals keeps an empty result apart from a refusal: the first row must give a
    // present but empty vector, not nullopt.
    EXPECT_EQ(from_base64(text), std::optional(bytes(hex)));
  }
}

TEST(BlobBase64, OnlyTheCanonicalFormDecodes) {
  // Each byte string may have one accepted spelling only. "QR==" carries the same first eight bits
  // as "QQ==", the byte 41, and differs just in the four leftover bits, so accepting it would give
  // that byte two texts.
  for (const char* text : {
           "QQ",         // padding left out
           "QQ=",        // padding cut short
           "QR==",       // leftover bits of the last character not zero
           "QUF=",       // the same with one "="
           "Q===",       // a group of one character
           "QQ==QUFB",   // padding before the end
           "QUFB\n",     // a line break
           " QUFB",      // white space
           "QU=B",       // "=" inside the group
           "QUF-",       // a URL-safe character
           "QUFBQUFB=",  // one character past whole groups
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(from_base64(text), std::nullopt);
  }
  // Without these accepted texts, a decoder that refused everything would pass the loop above.
  EXPECT_EQ(from_base64("QQ=="), std::optional(bytes("41")));
  EXPECT_EQ(from_base64("QUE="), std::optional(bytes("4141")));
}

TEST(BlobDecode, LenientModesMatchTheOracle) {
  struct Row {
    const char* input;
    const char* replaced;
    const char* ignored;
  };
  // A cut-off but so far valid sequence gives one replacement, as "e282" does, while in "e08080"
  // the 80 can't follow e0, so each of the three bytes gets its own. The byte that breaks a
  // sequence is read again as a new start: in "41c2c3a9" only c2 is lost and c3a9 still decodes.
  const Row rows[] = {
      {"61ff62", "61efbfbd62", "6162"},
      {"c080", "efbfbdefbfbd", ""},
      {"e08080", "efbfbdefbfbdefbfbd", ""},
      {"eda080", "efbfbdefbfbdefbfbd", ""},
      {"f4908080", "efbfbdefbfbdefbfbdefbfbd", ""},
      {"f5", "efbfbd", ""},
      {"80bf", "efbfbdefbfbd", ""},
      {"e282", "efbfbd", ""},
      {"e282ac", "e282ac", "e282ac"},
      {"f09f98", "efbfbd", ""},
      {"f09f9880", "f09f9880", "f09f9880"},
      {"61e2", "61efbfbd", "61"},
      {"c2", "efbfbd", ""},
      {"e0a0", "efbfbd", ""},
      {"f0908041", "efbfbd41", "41"},
      {"ed9f80", "ed9f80", "ed9f80"},
      {"efbfbf", "efbfbf", "efbfbf"},
      {"f48fbfbf", "f48fbfbf", "f48fbfbf"},
      {"c3a9e2", "c3a9efbfbd", "c3a9"},
      {"41c2c3a9", "41efbfbdc3a9", "41c3a9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(hex_of(decode(bytes(row.input), "replace")), row.replaced);
    EXPECT_EQ(hex_of(decode(bytes(row.input), "ignore")), row.ignored);
  }
  EXPECT_EQ(decode(bytes("e282ac"), "strict"), "\xE2\x82\xAC");
  // The valid 61 before the cut-off e2 doesn't yield a partial result in strict mode.
  EXPECT_THROW(decode(bytes("61e2"), "strict"), ExpressionError);
}

TEST(BlobDigests, MatchTheOracle) {
  std::vector<uint8_t> all_bytes(256);
  for (size_t i = 0; i < all_bytes.size(); ++i) all_bytes[i] = static_cast<uint8_t>(i);
  const std::string abc = "abc";
  const std::string thousand(1000, 'a');
  // The span points into the string it is given, so abc and thousand are named locals that outlive
  // the rows; a temporary would leave its row dangling.
  const auto span_of = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  struct Row {
    std::span<const uint8_t> input;
    const char *md5, *sha1, *sha256;
  };
  // The lengths end differently in the 64-byte blocks of these digests: 3 bytes fit in one block,
  // 1000 fill 15 blocks and leave 40 bytes, and 256 fill exactly four, so the padding needs a
  // block of its own.
  const Row rows[] = {
      {span_of(abc), "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {span_of(thousand), "cabe45dcc9ae5b66ba86600cca6b8ba8", "291e9a6c66994949b57ba5e650361e98fc36b1ba",
       "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
      {all_bytes, "e2c865db4162bed963bfaa9ef6ac18f0", "4916d6bdb7f78e6803698cab32d1586ea457dfc8",
       "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(digest_hex(Digest::Md5, row.input), row.md5);
    EXPECT_EQ(digest_hex(Digest::Sha1, row.input), row.sha1);
    EXPECT_EQ(digest_hex(Digest::Sha256, row.input), row.sha256);
  }
}

}  // namespace
}  // namespace zelk::stdlib::blob
