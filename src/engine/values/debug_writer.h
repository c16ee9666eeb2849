// The debug text of a value written a piece at a time, from an explicit
// stack: a value nested thousands deep needs no deep call stack, and a walk
// that only reads the text (a hash, a comparison) takes it a piece at a
// time instead of holding all of it. Internal to the value model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/small_stack.h"
#include "engine/values/value.h"

namespace zelk::values::detail {

// One pending piece of a debug text.
struct DebugPiece {
  enum class Of : uint8_t {
    Literal,  // `literal`
    Count,    // the number `count`
    Type,     // the record form of the type at `list`
    Value,    // the value at `list`, flat or nested
    Values,   // the items of a value list, from index `i` on
    Fields,   // the (name, value) pairs of a struct, from `i` on
    Lists,    // lists of values (matrix rows), from `i` on
    Columns,  // column stores (table columns), from `i` on
    Mark,     // a reader's mark `count`: writes nothing
  } of = Of::Literal;
  std::string_view literal;
  size_t count = 0;
  const void* list = nullptr;
  size_t i = 0;
};

class DebugWriter {
 public:
  explicit DebugWriter(const Value& value);

  bool done() const { return stack_.empty(); }
  // The nested value the next step opens, when it opens one (a flat item of
  // a list is written with the list's step); the whole value at first.
  const Value* next_value() {
    if (done() || stack_.top().of != DebugPiece::Of::Value) return nullptr;
    return static_cast<const Value*>(stack_.top().list);
  }
  // The mark the next step meets, when it meets one.
  const size_t* next_mark() {
    if (done() || stack_.top().of != DebugPiece::Of::Mark) return nullptr;
    return &stack_.top().count;
  }
  // Leaves out the next piece: a value read some other way, or a mark.
  void drop_next() { stack_.pop(); }
  // A mark met once everything pushed after it has been written.
  void push_mark(size_t id) { stack_.push(DebugPiece{DebugPiece::Of::Mark, {}, id}); }
  // Writes a flat value, or the opening of a nested one whose other parts
  // are pushed: the next steps write them.
  void open(const Value& value, std::string& out);
  // Writes the next piece (a mark writes nothing).
  void step(std::string& out);

 private:
  static constexpr size_t kInlinePieces = 16;
  SmallStack<DebugPiece, kInlinePieces> stack_;
  size_t walked_ = 0;
};

}  // namespace zelk::values::detail
