// The run budget: a step and byte count per thread, checked by the
// evaluator at every node while a budget lives.
#include "engine/runtime/run_budget.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/error/error.h"
#include "engine/runtime/limits.h"
#include "engine/formatting/format.h"
#include "engine/values/bits.h"
#include "engine/values/collection.h"

namespace zelk::eval {

using values::Kind;
using values::Value;

namespace {

constexpr uint64_t kValueBytes = sizeof(Value);
constexpr uint64_t kBitsPerByte = 8;

// What a value holds of its own, not counting what its cells hold: bytes (a
// text, blob or bit string), or elements of `width` cells each (an array's
// or column's values, a matrix's cells, a table's rows, a struct's fields).
struct Held {
  uint64_t bytes = 0;
  uint64_t elements = 0;
  uint64_t width = 1;
};

Held held(const Value& value) {
  switch (value.kind()) {
    case Kind::Text: return {value.as_text().size()};
    case Kind::Blob: return {value.as_blob().bytes.size()};
    case Kind::Bitstring: return {value.as_bitstring().bits.size() / kBitsPerByte};
    case Kind::Array: return {0, value.as_array().values.size()};
    case Kind::Column: return {0, value.as_column().values.size()};
    case Kind::Matrix: {
      const auto& rows = value.as_matrix().rows;
      return {0, rows.empty() ? 0 : rows.size() * rows.front().size()};
    }
    case Kind::Table: {
      const values::Table& table = value.as_table();
      return {0, table.row_count(), table.columns.size()};
    }
    case Kind::Struct: return {0, value.as_struct().fields.size()};
    default: return {};
  }
}

// The bytes a value holds of its own.
uint64_t own_bytes(const Value& value) {
  const Held h = held(value);
  return h.bytes + h.elements * h.width * kValueBytes;
}

// The elements an operation handed the value may walk: as many steps.
uint64_t walk_steps(const Value& value) {
  const Held h = held(value);
  return h.bytes / kWalkBytesPerStep + h.elements;
}

}  // namespace

constinit thread_local RunBudget* RunBudget::current_ = nullptr;
constinit thread_local bool CheckAhead::active_ = false;

RunBudget::RunBudget(Limits limits) : outer_(current_), limits_(limits) { current_ = this; }

RunBudget::~RunBudget() { current_ = outer_; }

void RunBudget::spend_value(const Value& made) {
  if (stopped_) stop();
  bytes_ += own_bytes(made);
  if (bytes_ > limits_.bytes) stop();
}

void RunBudget::spend_walk(const Value& handed) { spend_steps(walk_steps(handed)); }

void RunBudget::spend_steps(uint64_t steps) {
  if (stopped_) stop();
  steps_ += steps;
  if (steps_ > limits_.steps) stop();
}

void RunBudget::refuse_bytes(uint64_t bytes) {
  if (stopped_) stop();
  if (bytes_ + bytes <= limits_.bytes) return;
  bytes_ += bytes;  // what it would have come to, for the message
  stop();
}

void RunBudget::stop() {
  stopped_ = true;
  throw values::ExpressionError(fmt::format("The run was stopped after {}.", stopped_after()));
}

void RunBudget::stop_here() {
  if (!current_) throw std::logic_error("a value a check left to the run was read outside the check");
  current_->stop();
}

std::string RunBudget::stopped_after() const {
  if (bytes_ > limits_.bytes)
    return fmt::format("making {} bytes of values", values::format_with_commas(static_cast<int64_t>(bytes_)));
  return fmt::format("{} steps", values::format_with_commas(static_cast<int64_t>(steps_)));
}

WorkedAhead::WorkedAhead() : budget_(RunBudget::current()) {
  if (!budget_) return;
  steps_ = budget_->steps_;
  bytes_ = budget_->bytes_;
  stopped_ = budget_->stopped_;
}

bool WorkedAhead::left_to_run() {
  if (!budget_ || !budget_->stopped_) return false;
  if (!stopped_ && budget_->given_back_ < budget_->limits_.give_backs) {
    ++budget_->given_back_;
    budget_->steps_ = steps_;
    budget_->bytes_ = bytes_;
    budget_->stopped_ = false;
  }
  return true;
}

}  // namespace zelk::eval
