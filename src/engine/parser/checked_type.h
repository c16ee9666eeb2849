// The type the check proved for a node, kept on the node for the run.
//
// A value made at run time knows only what it holds: an array of results
// typed `int | error` that happen to be ints would call itself array{int},
// and a later error added to it would be refused although the check allowed
// it. The checker keeps here the type it proved for a node whose value
// carries element or column types, and the evaluator gives the value that
// type where it holds a narrower one of its own.
//
// A node checked twice to two different types (a subtree shared by checks
// in two scopes) keeps none: the run then leaves its values as they are.
// Like the site cache this is no part of the tree's meaning: it may be
// written on a const node, from several threads, and a copy starts without
// one.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/values/type.h"

namespace zelk::syntax {

class CheckedType {
 public:
  // What the run reads: the proved type, and whether it names type
  // variables, which the run binds before using it.
  struct Proved {
    const values::Type* type = nullptr;
    bool generic = false;

    explicit operator bool() const { return type != nullptr; }
  };

  CheckedType() = default;
  CheckedType(const CheckedType&) noexcept {}
  CheckedType(CheckedType&&) noexcept {}
  // A node given another node's contents keeps no type of its own any
  // more; the one it had lives on until the node goes, since a reader may
  // hold it.
  CheckedType& operator=(const CheckedType&) noexcept {
    disown();
    return *this;
  }
  CheckedType& operator=(CheckedType&&) noexcept {
    disown();
    return *this;
  }
  ~CheckedType();

  // Keeps `type` (mentioning type variables when `generic`) as the node's
  // proved type; a node that already keeps another keeps none from now on.
  void record(const values::Type& type, bool generic) const;

  Proved get() const noexcept {
    const uintptr_t word = word_.load(std::memory_order_acquire);
    if (word & kVaries) return {};
    return {reinterpret_cast<const values::Type*>(word & ~kFlags), (word & kGeneric) != 0};
  }

 private:
  // The word holds the owned type's address with two flags in its low bits,
  // which a Type's alignment leaves free.
  static constexpr uintptr_t kVaries = 1;
  static constexpr uintptr_t kGeneric = 2;
  static constexpr uintptr_t kFlags = kVaries | kGeneric;
  static_assert(alignof(values::Type) > kFlags);

  void disown() const noexcept { word_.fetch_or(kVaries, std::memory_order_acq_rel); }

  mutable std::atomic<uintptr_t> word_{0};
};

}  // namespace zelk::syntax
