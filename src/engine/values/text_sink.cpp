// The cut keeps what a whole text cut afterwards would keep: its start up
// to a character boundary within the room less the mark. A writer never
// appends more than one byte past the room, the byte that shows the text
// goes on, so what was cut is never made.
#include "engine/values/text_sink.h"

#include <algorithm>
#include <cstdint>

namespace zelk::values {

namespace {
thread_local std::size_t t_written = 0;
}  // namespace

std::size_t TextSink::written_here() { return t_written; }

void TextSink::count_written(std::size_t bytes) { t_written += bytes; }

std::string_view text_start(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

void TextSink::append_past(std::string_view text) {
  if (full_) return;
  const std::size_t room = left();
  out_.append(text.data(), std::min(text.size(), room == SIZE_MAX ? room : room + 1));
  settle();
}

void TextSink::append_past(std::size_t count, char c) {
  if (full_) return;
  const std::size_t room = left();
  out_.append(std::min(count, room == SIZE_MAX ? room : room + 1), c);
  settle();
}

void TextSink::reserve(std::size_t bytes) {
  if (full_) return;
  out_.reserve(out_.size() + std::min(bytes, left()) + kCutMark.size());
}

void TextSink::settle() {
  written_ += out_.size() - settled_;
  settled_ = out_.size();
  if (out_.size() - base_ > room_) cut();
}

void TextSink::cut() {
  const std::string_view text = std::string_view(out_).substr(base_);
  const std::size_t kept = text_start(text, room_ > kCutMark.size() ? room_ - kCutMark.size() : 0).size();
  out_.resize(base_ + kept);
  out_ += kCutMark;
  written_ += kCutMark.size();
  settled_ = out_.size();
  full_ = true;
}

}  // namespace zelk::values
