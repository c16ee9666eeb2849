// A text written into a room: what shows a type or a value to a person (an
// answer, a binding, a completion's detail, a grid cell) writes it through a
// TextSink, which keeps it whole while it fits and stops at the room. The
// text may stand for far more than the room: a type that names an alias
// three times over at every level, an array that holds one array twice at
// every level, so the writers ask full() as they go and stop making what
// could no longer be shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::values {

// The end of a cut text: the one ellipsis character.
inline constexpr std::string_view kCutMark = "…";

// The longest start of the text of at most `bytes` bytes that ends on a
// character boundary.
std::string_view text_start(std::string_view text, std::size_t bytes);

class TextSink {
 public:
  // Writes at the end of `out`, at most `room` bytes from there: a text of
  // at most `room` bytes whole, a longer one as its start within
  // room - kCutMark bytes (whole characters) and then kCutMark (the mark
  // alone in a room smaller than it).
  TextSink(std::string& out, std::size_t room) : out_(out), base_(out.size()), settled_(base_), room_(room) {}
  // The text must outlive the sink: its bytes are counted at the end.
  ~TextSink() { count_written(written()); }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Appends the text, or once it would pass the room, as much of it as
  // shows that it does, and cuts. Nothing is appended once cut.
  void append(std::string_view text) {
    if (fits(text.size()))
      out_.append(text);
    else
      append_past(text);
  }
  void append(char c) {
    if (fits(1))
      out_ += c;
    else
      append_past(std::string_view(&c, 1));
  }
  void append(std::size_t count, char c) {
    if (fits(count))
      out_.append(count, c);
    else
      append_past(count, c);
  }
  // Lets `write(out)` append to the text itself (a few bytes: a number, a
  // date), then cuts it as append would.
  template <class Write>
  void write(Write&& write) {
    if (full_) return;
    write(out_);
    if (out_.size() - base_ > room_) settle();
  }
  // Makes room ahead for what will be appended, no more than the room.
  void reserve(std::size_t bytes);

  // Whether the text was cut: it ends with kCutMark and takes no more.
  bool full() const { return full_; }
  // The bytes still to be appended before the room is passed.
  std::size_t left() const {
    const std::size_t used = out_.size() - base_;
    return full_ || used >= room_ ? 0 : room_ - used;
  }
  // Every byte appended so far, the ones a cut took back and the mark
  // included: the work the text cost, which a room bounds however much
  // the text stood for.
  std::size_t written() const { return written_ + (out_.size() - settled_); }
  // What every sink that wrote on this thread and is done wrote in all: a
  // request's texts are counted by the difference.
  static std::size_t written_here();

 private:
  bool fits(std::size_t bytes) const { return !full_ && out_.size() - base_ + bytes <= room_; }
  // Appends what shows that the room is passed, and cuts (nothing once cut).
  void append_past(std::string_view text);
  void append_past(std::size_t count, char c);
  // Counts what was appended since the last call and cuts past the room.
  void settle();
  static void count_written(std::size_t bytes);
  void cut();

  std::string& out_;
  std::size_t base_;
  std::size_t settled_;
  std::size_t room_;
  std::size_t written_ = 0;
  bool full_ = false;
};

}  // namespace zelk::values
