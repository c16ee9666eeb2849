// The run budget: a step and byte count per thread, checked by the
// evaluator at every node while a budget lives.
#include "engine/runtime/run_budget.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/error/error.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/set_aside.h"
#include "engine/formatting/format.h"
#include "engine/values/bits.h"
#include "engine/values/collection.h"

namespace zelk::eval {

using values::Kind;
using values::Value;

namespace {

constexpr uint64_t kBitsPerByte = 8;

// What a value holds of its own, not counting what its cells hold: bytes (a
// text, blob or bit string), or elements (an array's or column's values, a
// matrix's cells, a table's rows, a struct's fields).
struct Held {
  uint64_t bytes = 0;
  uint64_t elements = 0;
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
    case Kind::Table: return {0, value.as_table().row_count()};
    case Kind::Struct: return {0, value.as_struct().fields.size()};
    default: return {};
  }
}

// The bytes a value holds of its own (values/value_bytes.h): a table its
// column stores as they hold them, anything else its bytes or a cell's
// size for each element.
uint64_t own_bytes(const Value& value) {
  if (value.is(Kind::Table)) {
    uint64_t bytes = 0;
    for (const values::ColumnStore& column : value.as_table().columns) bytes += column.counted_bytes();
    return bytes;
  }
  const Held h = held(value);
  return h.bytes + static_cast<uint64_t>(values::cell_bytes(h.elements));
}

// The elements an operation handed the value may walk: as many steps.
uint64_t walk_steps(const Value& value) {
  const Held h = held(value);
  return h.bytes / kWalkBytesPerStep + h.elements;
}

}  // namespace

constinit thread_local bool CheckAhead::active_ = false;

RunBudget::RunBudget(Limits limits) : limits_(limits), next_checkpoint_(limits.steps) {
  if (limits_.time.count() > 0) {
    deadline_ = std::chrono::steady_clock::now() + limits_.time;
    next_checkpoint_ = std::min(limits_.steps, kClockSteps);
  }
  // Exchanged, not stored: a stop asked in between must not be lost. A
  // budget opened under an asked stop is stopped from the start.
  outer_ = static_cast<RunBudget*>(values::work_watch_slot().exchange(this, std::memory_order_relaxed));
  if (outer_ && outer_->crossed_ == Crossed::Asked) {
    stopped_ = true;
    crossed_ = Crossed::Asked;
  }
  // Ends no later than the budget around it, and not at all when that one's
  // time is already up.
  if (outer_ && outer_->limits_.time.count() > 0 && (limits_.time.count() == 0 || outer_->deadline_ < deadline_)) {
    deadline_ = outer_->deadline_;
    limits_.time = outer_->limits_.time;
    shares_time_ = true;
    next_checkpoint_ = std::min(limits_.steps, steps_ + kClockSteps);
    if (!stopped_ && outer_->crossed_ == Crossed::Time) {
      stopped_ = true;
      crossed_ = Crossed::Time;
    }
  }
}

RunBudget::RunBudget(Asked) : stopped_(true), crossed_(Crossed::Asked) {}

RunBudget::~RunBudget() {
  // When a stop was asked while this budget lived, its stopped budget stays
  // in place of the one this restores.
  values::WorkWatch* expected = this;
  values::work_watch_slot().compare_exchange_strong(expected, outer_, std::memory_order_relaxed);
}

void RunBudget::checkpoint() {
  if (stopped_) stop(crossed_);
  if (steps_ > limits_.steps) stop(Crossed::Steps);
  if (limits_.time.count() > 0) {
    if (std::chrono::steady_clock::now() >= deadline_) stop(Crossed::Time);
    next_checkpoint_ = std::min(limits_.steps, steps_ + kClockSteps);
  }
}

void RunBudget::poll() {
  if (!stopped_ && (limits_.time.count() == 0 || std::chrono::steady_clock::now() < deadline_)) return;
  // Work a check set aside (a file read, set_aside.h) waits here for a later
  // check instead of stopping, and then goes on under that one's budget.
  if (SetAside::suspended_at(*this)) return poll_here();
  if (stopped_) stop(crossed_);
  stop(Crossed::Time);
}

void RunBudget::spend_value(const Value& made) {
  if (stopped_) stop(crossed_);
  bytes_ += own_bytes(made);
  if (bytes_ > limits_.bytes) stop(Crossed::Bytes);
}

void RunBudget::spend_walk(const Value& handed) { spend_steps(walk_steps(handed)); }

void RunBudget::spend_steps(uint64_t steps) {
  steps_ += steps;
  if (stopped_ || steps_ > next_checkpoint_) checkpoint();
}

void RunBudget::refuse_bytes(uint64_t bytes) {
  if (stopped_) stop(crossed_);
  if (bytes_ + bytes <= limits_.bytes) return;
  bytes_ += bytes;  // what it would have come to, for the message
  stop(Crossed::Bytes);
}

void RunBudget::refuse_oversized(std::string_view maker, AheadBytes bytes) {
  if (bytes > kMaxValueBytes) {
    throw values::ExpressionError::with_category(
        fmt::format("{} would make a value of {} bytes; one value holds at most {} bytes.", maker,
                    values::add_thousands_separators(values::count_digits(bytes)),
                    values::add_thousands_separators(values::count_digits(kMaxValueBytes))),
        values::ErrorCategory::Value);
  }
  refuse_ahead(static_cast<uint64_t>(bytes));
}

CountedCells::CountedCells(std::string_view maker) : maker_(maker), outer_(values::cells_watch_slot()) {
  values::cells_watch_slot() = this;
}

CountedCells::~CountedCells() { values::cells_watch_slot() = outer_; }

void CountedCells::making(uint64_t bytes) {
  made_ += bytes;
  RunBudget::refuse_oversized(maker_, made_);
}

void RunBudget::stop(Crossed crossed) {
  // A limit crossed at or past the deadline is crossed as the time, which
  // is never given back: no work starts after the deadline.
  if ((crossed == Crossed::Steps || crossed == Crossed::Bytes) && limits_.time.count() > 0 &&
      std::chrono::steady_clock::now() >= deadline_)
    crossed = Crossed::Time;
  stopped_ = true;
  crossed_ = crossed;
  // A shared deadline passed is the outer budgets' too.
  for (RunBudget* inner = this; crossed == Crossed::Time && inner->shares_time_; inner = inner->outer_) {
    inner->outer_->stopped_ = true;
    inner->outer_->crossed_ = Crossed::Time;
  }
  if (crossed == Crossed::Asked) throw values::ExpressionError("The run was stopped.");
  throw values::ExpressionError(fmt::format("The run was stopped after {}.", stopped_after()));
}

void RunBudget::stop_here() {
  RunBudget* budget = current();
  if (!budget) throw std::logic_error("a value a check left to the run was read outside the check");
  budget->stop(budget->crossed_ == Crossed::None ? Crossed::Steps : budget->crossed_);
}

void RunBudget::pass_on_shared_time() {
  if (crossed_ == Crossed::Time && shares_time_) stop(crossed_);
}

void RunBudget::refuse_costly(std::string_view what, uint64_t position) {
  if (!stopped_here()) return;
  throw values::ExpressionError::with_category(
      fmt::format("{} is too costly to evaluate before a run: the check was stopped after {}. Run the script to "
                  "evaluate it.",
                  what, current()->stopped_after()),
      values::ErrorCategory::Value, position);
}

std::string RunBudget::stopped_after() const {
  switch (crossed_) {
    case Crossed::Bytes:
      return fmt::format("making {} bytes of values", values::format_with_commas(static_cast<int64_t>(bytes_)));
    case Crossed::Time: {
      const auto ms = limits_.time.count();
      if (ms % 1000 == 0) return fmt::format("{} second{}", ms / 1000, ms == 1000 ? "" : "s");
      return fmt::format("{} ms", ms);
    }
    case Crossed::Asked: return "a stop was asked";
    default: return fmt::format("{} steps", values::format_with_commas(static_cast<int64_t>(steps_)));
  }
}

void StopSignal::request() {
  std::lock_guard lock(mutex_);
  requested_ = true;
  if (slot_) slot_->store(stopped_, std::memory_order_relaxed);
}

bool StopSignal::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

// A stop asked puts its stopped budget in the thread's slot, and every
// budget opened after it takes its crossing; closing a budget never takes
// it out again.
bool StopSignal::asked_here() {
  const RunBudget* budget = RunBudget::current();
  return budget && budget->crossed_ == RunBudget::Crossed::Asked;
}

StopSignal::Scope::Scope(StopSignal& signal)
    : signal_(signal), stopped_(RunBudget::Asked{}), outer_(RunBudget::current()) {
  std::lock_guard lock(signal_.mutex_);
  signal_.slot_ = &values::work_watch_slot();
  signal_.stopped_ = &stopped_;
  if (signal_.requested_) values::work_watch_slot().store(&stopped_, std::memory_order_relaxed);
}

StopSignal::Scope::~Scope() {
  std::lock_guard lock(signal_.mutex_);
  signal_.slot_ = nullptr;
  signal_.stopped_ = nullptr;
  // Every budget opened inside has closed; what is left in the slot is this
  // scope's stopped budget, if a stop was asked, or what was there before.
  values::work_watch_slot().store(outer_, std::memory_order_relaxed);
}

WorkedAhead::WorkedAhead() : budget_(RunBudget::current()) {
  if (!budget_) return;
  steps_ = budget_->steps_;
  bytes_ = budget_->bytes_;
  stopped_ = budget_->stopped_;
}

bool WorkedAhead::left_to_run() {
  if (!budget_ || !budget_->stopped_) return false;
  // Only steps and bytes are given back: time spent stays spent, and a stop
  // asked from another thread stays asked.
  const bool spent = budget_->crossed_ == RunBudget::Crossed::Steps || budget_->crossed_ == RunBudget::Crossed::Bytes;
  if (!stopped_ && spent && budget_->given_back_ < budget_->limits_.give_backs) {
    ++budget_->given_back_;
    budget_->steps_ = steps_;
    budget_->bytes_ = bytes_;
    budget_->stopped_ = false;
    budget_->crossed_ = RunBudget::Crossed::None;
  }
  return true;
}

}  // namespace zelk::eval
