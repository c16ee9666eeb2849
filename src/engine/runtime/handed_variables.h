// The values of a call's parameters that its body reads once, handed over
// to that read.
//
// A user function's or closure's call binds its arguments in an environment
// of its own. A parameter its body reads at most once whichever way it runs
// (reads_variable_once) needs no copy there: while the call's
// HandedVariables lives on the thread, that read takes the value instead of
// copying it, so an argument the caller handed over (the accumulator reduce
// hands its step) reaches the built-in in the body held alone and grows in
// place, as it does when the step is written inline. A value another holds
// too (a variable, a closure, a struct field, a table cell) is shared all
// the same, and the built-in copies it before changing it.
//
// The innermost call that hands something over is the one whose values are
// taken; a call inside it that hands nothing over leaves them be, and none
// of its reads finds them, since they live in the outer call's environment.
// A do block evaluates in a copy of its environment: a handed value it
// reads moves into that copy and is handed over there (into_copy).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/runtime/environment.h"
#include "engine/values/value.h"

namespace zelk::eval {

// Whether a value of the type may hold a payload another value shares
// (anything but the scalars, which copy as cheaply as they move): only a
// parameter of such a type is worth handing over.
bool worth_handing_over(const values::Type& type);

class HandedVariables {
 public:
  HandedVariables() : outer_(current_) { current_ = this; }
  ~HandedVariables() { current_ = outer_; }
  HandedVariables(const HandedVariables&) = delete;
  HandedVariables& operator=(const HandedVariables&) = delete;

  // Hands over the value of the variable `name` of the call's own
  // environment, which outlives this (the first kMost of them; the rest
  // are copied).
  void add(values::Value& variable, std::string_view name) {
    if (count_ < kMost) handed_[count_++] = {&variable, name};
  }

  // A do block's copy `to` of the environment `from`: each value handed
  // over from `from` that the block reads (`reads(name)`) moves into the
  // copy and is handed over there, in a frame made in `frame`. The call
  // reads its parameter at most once, so nothing after the block reads it.
  template <class Reads>
  static void into_copy(std::optional<HandedVariables>& frame, const Variables& from, Variables& to, Reads&& reads) {
    HandedVariables* outer = current_;
    if (!outer) return;
    for (size_t i = 0; i < outer->count_; ++i) {
      Handed& handed = outer->handed_[i];
      if (!handed.value) continue;
      const auto found = from.find(handed.name);
      if (found == from.end() || &found->second != handed.value || !reads(handed.name)) continue;
      values::Value& moved = to.find(handed.name)->second;
      moved = std::move(*handed.value);
      handed.value = nullptr;
      if (!frame) frame.emplace();
      frame->add(moved, handed.name);
    }
  }

  // What a read of a variable gives: its value taken when it was handed
  // over (once; it is gone from the environment then), else a copy.
  static values::Value read(const values::Value& variable) {
    if (current_) [[unlikely]]
      return current_->take_or_copy(variable);
    return variable;
  }

 private:
  static constexpr size_t kMost = 8;

  struct Handed {
    values::Value* value;  // null once taken
    std::string_view name;
  };

  values::Value take_or_copy(const values::Value& variable) {
    for (size_t i = 0; i < count_; ++i) {
      if (handed_[i].value != &variable) continue;
      values::Value& taken = *handed_[i].value;
      handed_[i].value = nullptr;
      return std::move(taken);
    }
    return variable;
  }

  static inline constinit thread_local HandedVariables* current_ = nullptr;
  HandedVariables* outer_;
  Handed handed_[kMost];
  size_t count_ = 0;
};

}  // namespace zelk::eval
