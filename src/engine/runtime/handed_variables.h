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
//
// A parameter holding a struct its body reads only through its fields may
// have a field read once handed over instead (add_field): that read takes
// the field's value out of the struct, which the call's variable holds
// alone then, and the struct keeps its other fields for their reads. So an
// accumulator struct whose field a step grows and puts in a struct made
// anew grows in place too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/values/value.h"

namespace zelk::eval {

// Whether a value of the type may hold a payload another value shares
// (anything but the scalars, which copy as cheaply as they move): only a
// parameter of such a type is worth handing over.
bool worth_handing_over(const values::Type& type);

// The fields of a struct type worth handing over one by one, by their
// lower-case names (none for any other type).
std::vector<std::string> fields_worth_handing_over(const values::Type& type);

class HandedVariables {
 public:
  HandedVariables() : outer_(current_) { current_ = this; }
  ~HandedVariables() {
    current_ = outer_;
    if (fields_) fields_anywhere_ -= fields_;
  }
  HandedVariables(const HandedVariables&) = delete;
  HandedVariables& operator=(const HandedVariables&) = delete;

  // Hands over the value of the variable `name` of the call's own
  // environment, which outlives this, as does `name` (the first kMost of
  // them, fields included; the rest are copied).
  void add(values::Value& variable, const std::string& name) {
    if (count_ < kMost) handed_[count_++] = {&variable, &name, nullptr};
  }
  // Hands over the field `field` (lower case, kept by the caller for as
  // long as this lives) of the struct the variable `name` holds.
  void add_field(values::Value& variable, const std::string& name, const std::string& field) {
    if (count_ == kMost) return;
    handed_[count_++] = {&variable, &name, &field};
    ++fields_;
    ++fields_anywhere_;
  }

  // Counts the fields a loop hands over from its row map
  // (RowMap::hand_over_fields) for as long as it lives.
  class RowFields {
   public:
    explicit RowFields(size_t count) : count_(count) { fields_anywhere_ += count; }
    ~RowFields() { fields_anywhere_ -= count_; }
    RowFields(const RowFields&) = delete;
    RowFields& operator=(const RowFields&) = delete;

   private:
    size_t count_;
  };

  // A do block's copy `to` of the environment `from`: each value handed
  // over from `from` that the block reads (`reads(name)`) moves into the
  // copy and is handed over there, in a frame made in `frame`. The call
  // reads its parameter at most once, so nothing after the block reads it.
  //
  // A field handed over goes on into the copy when `hand_field_on(from's
  // variable, the copy's, name, field)` moves it there, leaving the copy's
  // variable a struct of its own that holds the field alone.
  template <class Reads, class HandFieldOn>
  static void into_copy(std::optional<HandedVariables>& frame, const Variables& from, Variables& to, Reads&& reads,
                        HandFieldOn&& hand_field_on) {
    HandedVariables* outer = current_;
    if (!outer) return;
    for (size_t i = 0; i < outer->count_; ++i) {
      Handed& handed = outer->handed_[i];
      if (!handed.value) continue;
      const auto found = from.find(*handed.name);
      if (found == from.end() || &found->second != handed.value) continue;
      values::Value& copy = to.find(*handed.name)->second;
      if (handed.field) {
        if (!hand_field_on(*handed.value, copy, *handed.name, *handed.field)) continue;
        handed.value = nullptr;
        if (!frame) frame.emplace();
        frame->add_field(copy, *handed.name, *handed.field);
        continue;
      }
      if (!reads(*handed.name)) continue;
      copy = std::move(*handed.value);
      handed.value = nullptr;
      if (!frame) frame.emplace();
      frame->add(copy, *handed.name);
    }
  }

  // What a read of a variable gives: its value taken when it was handed
  // over (once; it is gone from the environment then), else a copy.
  static values::Value read(const values::Value& variable) {
    if (current_) [[unlikely]]
      return current_->take_or_copy(variable);
    return variable;
  }

  // Whether any call or loop on this thread hands a field over: the one
  // test a member's read makes before it looks further.
  static bool fields_handed_over() { return fields_anywhere_ != 0; }
  // The variable whose field `field` the innermost call handed over to
  // this read, to take the field from (once); null when it did not.
  static values::Value* handed_field(const values::Value& variable, std::string_view field) {
    if (!current_) return nullptr;
    for (size_t i = 0; i < current_->count_; ++i) {
      Handed& handed = current_->handed_[i];
      if (handed.value != &variable || !handed.field || *handed.field != field) continue;
      values::Value* holder = handed.value;
      handed.value = nullptr;
      return holder;
    }
    return nullptr;
  }

 private:
  static constexpr size_t kMost = 8;

  struct Handed {
    values::Value* value;  // null once taken
    const std::string* name;
    const std::string* field;  // the field handed over; null for the whole value
  };

  values::Value take_or_copy(const values::Value& variable) {
    for (size_t i = 0; i < count_; ++i) {
      if (handed_[i].value != &variable || handed_[i].field) continue;
      values::Value& taken = *handed_[i].value;
      handed_[i].value = nullptr;
      return std::move(taken);
    }
    return variable;
  }

  static inline constinit thread_local HandedVariables* current_ = nullptr;
  static inline constinit thread_local size_t fields_anywhere_ = 0;
  HandedVariables* outer_;
  Handed handed_[kMost];
  size_t count_ = 0;
  size_t fields_ = 0;  // how many of them are fields
};

}  // namespace zelk::eval
