// Categories, headline, warnings and the capture of internal failures.
#include "engine/error/error.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace zelk::values {

// Builds the engine's errors, sorts caught exceptions into them and keeps each thread's list of
// warnings. A warning passes from warn to Warnings::add, which hashes it, looks it up with seen
// and then either stores it or only counts it. The texts sit in one vector, and a hash table
// beside it holds their indexes, so the two must change together. The free functions and
// WarningScope at the end swap whole lists in and out of one thread-local.
std::string_view category_name(ErrorCategory c) {
  // Indexed by the enum's numeric value, so the names must stay in the order of ErrorCategory,
  // with one for each enumerator.
  static constexpr std::string_view kNames[] = {
      "Syntax", "Type",     "Name",           "Import",     "LoadSchema",     "Cast",     "Value",
      "Index",  "Overflow", "DivisionByZero", "Constraint", "RecursionLimit", "Internal",
  };
  return kNames[static_cast<size_t>(c)];
}

std::string category_display(ErrorCategory c) { return std::string(category_name(c)) + "Error"; }

ExpressionError ExpressionError::overflow(std::optional<uint64_t> pos) {
  return with_category(std::string(kOverflowMessage), ErrorCategory::Overflow, pos);
}

ExpressionError ExpressionError::division_by_zero(std::optional<uint64_t> pos) {
  return with_category(std::string(kDivisionByZeroMessage), ErrorCategory::DivisionByZero, pos);
}

std::string ExpressionError::headline() const {
  return category_display(category.value_or(ErrorCategory::Value)) + ": " + message;
}

void throw_error(std::string message, std::optional<uint64_t> pos) {
  throw ExpressionError(std::move(message), pos);
}

void throw_error(ErrorCategory cat, std::string message, std::optional<uint64_t> pos) {
  throw ExpressionError::with_category(std::move(message), cat, pos);
}

std::string panic_message(std::exception_ptr failure) {
  try {
    // Rethrowing is how the stored exception's type is found; a handler that finds no usable text
    // falls through to the final return.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::string text = e.what();
    // An exception without a text of its own reports the bare type name
    // ("std::exception"); that says nothing, so treat it as no text.
    if (!text.empty() && text != "std::exception") return text;
  } catch (const std::string& s) {
    if (!s.empty()) return s;
  } catch (const char* s) {
    if (s && *s) return s;
  } catch (...) {
  }
  return "unknown panic";
}

ExpressionError internal_error(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return ExpressionError::with_category(std::string(kOutOfMemoryMessage), ErrorCategory::Value);
  } catch (const std::length_error&) {
    // Standard containers throw length_error when asked to pass their largest size, so it counts
    // as memory running out, not as an internal failure.
    return ExpressionError::with_category(std::string(kOutOfMemoryMessage), ErrorCategory::Value);
  } catch (...) {
  }
  ExpressionError e = ExpressionError::with_category(std::string(kInternalMessage), ErrorCategory::Internal);
  e.detail = panic_message(failure);
  return e;
}

namespace {

thread_local Warnings t_warnings;
// Kept outside the list, so taking or clearing the warnings does not reset it.
thread_local uint64_t t_compared = 0;

uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

// What a kept text takes of the room: its bytes, at most
// kCountedWarningBytes, and the quotes and comma of a JSON list.
std::size_t counted_bytes(std::string_view text) { return std::min(text.size(), kCountedWarningBytes) + 3; }

}  // namespace

uint64_t Warnings::comparisons() { return t_compared; }

bool Warnings::seen(uint64_t hash, std::string_view text) const {
  // With no slots the mask would wrap round to the largest size_t and the probe would read out of
  // bounds.
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  // Ends because the table is at most half full, so an empty slot is always met. With 16 slots,
  // hash 31 starts at 15 and wraps to 0.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.kept == kEmpty) return false;
    if (slot.hash != hash) continue;
    ++t_compared;
    // kLeftOut is tested first because it is no index into texts_. Different texts with the same
    // hash probe on.
    if (slot.kept == kLeftOut || texts_[slot.kept] == text) return true;
  }
}

void Warnings::insert(uint64_t hash, uint32_t kept) {
  // Eight entries fit in 16 slots; the ninth gives 18 > 16 and doubles the table first. Duplicates
  // are the caller's to rule out.
  if (2 * (entries_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].kept != kEmpty) i = (i + 1) & mask;
  slots_[i] = Slot{hash, kept};
  ++entries_;
}

void Warnings::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.kept == kEmpty) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].kept != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void Warnings::add(std::string text) {
  const uint64_t hash = hash_of(text);
  if (seen(hash, text)) return;
  const std::size_t bytes = counted_bytes(text);
  // Three texts of 40000 bytes count 32771 each, 98313 in all; a fourth would make 131084, over
  // 131072, and is left out. After that even a short text is only counted.
  if (!full_ && kept_bytes_ + bytes <= kKeptWarningBytes) {
    kept_bytes_ += bytes;
    // The size before the push is the index the text is about to get.
    insert(hash, static_cast<uint32_t>(texts_.size()));
    texts_.push_back(std::move(text));
    return;
  }
  full_ = true;
  insert(hash, kLeftOut);
  ++left_out_;
}

void Warnings::count_left_out(uint64_t hash) {
  // Known by its hash alone: one of the same hash, kept or not, is taken
  // as the same text.
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].kept != kEmpty; i = (i + 1) & mask) {
      if (slots_[i].hash != hash) continue;
      ++t_compared;
      return;
    }
  }
  full_ = true;
  insert(hash, kLeftOut);
  ++left_out_;
}

std::vector<std::string> Warnings::take_texts() {
  std::vector<std::string> texts = std::move(texts_);
  *this = Warnings{};
  return texts;
}

void Warnings::add_all(Warnings other) {
  if (empty()) {
    *this = std::move(other);
    return;
  }
  // Kept texts go first, so they compete for room before any left-out entry marks this list full.
  for (std::string& text : other.texts_) add(std::move(text));
  if (other.left_out_ == 0) return;
  for (const Slot& slot : other.slots_)
    if (slot.kept == kLeftOut) count_left_out(slot.hash);
}

void warn(std::string text) { t_warnings.add(std::move(text)); }

const Warnings& current_warnings() { return t_warnings; }

// A plain move would leave the old counts and full_ behind, so a fresh list is put in place.
Warnings take_warnings() { return std::exchange(t_warnings, Warnings{}); }

void clear_warnings() { t_warnings = Warnings{}; }

Warnings exchange_warnings(Warnings warnings) { return std::exchange(t_warnings, std::move(warnings)); }

WarningScope::WarningScope() : saved_(take_warnings()) {}
// Warnings raised inside the scope and not taken by then are dropped.
WarningScope::~WarningScope() { t_warnings = std::move(saved_); }

}  // namespace zelk::values
