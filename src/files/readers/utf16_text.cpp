// UTF-16 and Latin-1 to UTF-8; see utf16_text.h.
#include "files/readers/utf16_text.h"

namespace zelk::tabular {

namespace {

// Turns UTF-16LE and one-byte text into UTF-8 at the end of the caller's string. append_utf16le
// joins the surrogate pairs inside one run of bytes. Utf16Pieces does so across runs: it holds
// back a high surrogate that ends a piece and passes the rest on. The next non-empty piece or
// `finish` settles the one held, so `finish` must follow the last piece or that unit is lost.
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// `i` counts units, not bytes: 3D D8 at its place reads as 0xD83D. The cast to uint8_t stops bytes
// over 7F from sign-extending.
std::uint32_t unit_at(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])); };
  return byte(2 * i) | (byte(2 * i + 1) << 8);
}

}  // namespace

void append_utf16le(std::string& out, std::string_view bytes) {
  // An odd byte at the end is dropped.
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = unit_at(bytes, i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const std::uint32_t low = unit_at(bytes, i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D834 DD1E gives 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E.
        append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // The unit after a lone high surrogate has not been consumed and gets its own turn.
    append_code_point(out, (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
  }
}

void append_latin1(std::string& out, std::string_view bytes) {
  for (char c : bytes) append_code_point(out, static_cast<std::uint8_t>(c));
}

void Utf16Pieces::add_utf16le(std::string_view bytes) {
  const std::size_t units = bytes.size() / 2;
  // An empty piece leaves waiting_ as it is, so a pair split around it still joins.
  if (units == 0) return;
  std::size_t from = 0;
  if (waiting_ != 0) {
    const std::uint32_t low = unit_at(bytes, 0);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      append_code_point(out_, 0x10000 + ((waiting_ - 0xD800) << 10) + (low - 0xDC00));
      from = 1;
    } else {
      append_code_point(out_, 0xFFFD);
    }
    waiting_ = 0;
  }
  // A high surrogate last waits for the next piece's first unit, the low
  // half it may begin with.
  std::size_t end = units;
  const std::uint32_t last = unit_at(bytes, units - 1);
  if (end > from && last >= 0xD800 && last <= 0xDBFF) {
    waiting_ = last;
    --end;
  }
  // When the piece was just the awaited low half, `from` and `end` are both 1 and nothing is left
  // to append.
  append_utf16le(out_, bytes.substr(2 * from, 2 * (end - from)));
}

void Utf16Pieces::add_latin1(std::string_view bytes) {
  if (bytes.empty()) return;
  // A one-byte unit is at most 0xFF and can't be a low half, so a waiting surrogate is alone.
  finish();
  append_latin1(out_, bytes);
}

void Utf16Pieces::finish() {
  if (waiting_ != 0) append_code_point(out_, 0xFFFD);
  // Cleared so that a second call adds nothing.
  waiting_ = 0;
}

}  // namespace zelk::tabular
