// A bound on the work of one run of text that comes from a file rather
// than from the user's script: a table-workbench file's formulas run under
// one, so that opening a file can't take unbounded time or memory.
//
// While a RunBudget lives on a thread, every node the evaluator evaluates
// there spends one step, and every value an operation makes (a call, an
// operator, a member, a struct literal) spends its size in bytes: a text
// its bytes, a blob or bit string its bytes, a collection a value's size
// for each of its cells, a table its column stores as they hold them
// (compact columns by their words and codes, values/value_bytes.h). Sizes
// are shallow, since what a collection holds was made, and spent, by the
// operations that made it. Under a budget the
// fast path and the column-at-a-time row expressions stand aside, so every
// node runs through the evaluator and is spent; a built-in whose result can
// outgrow its arguments (a range, a replace, a join) works out the result's
// size and has it refused ahead (refuse_oversized), so no call makes more
// than the budget has left before the budget sees it.
//
// A value bound once and walked many times (a sum over an array a block
// bound, a filter over a range whose test reads it) would cost one step a
// read: so every value handed to a built-in, a function or an operator
// spends one step for each element there is to walk in it (spend_walk), an
// array's or column's values, a table's rows, a matrix's cells, a text's or
// blob's bytes by kWalkBytesPerStep.
//
// A budget may also bound the run's time: the clock is read every
// kClockSteps steps, so a run past its time is stopped within that many
// more nodes. A budget opened while another lives ends no later than the
// other's time (a table's formulas in a check, each with its own steps and
// bytes, share the check's time); past it both are stopped. Work that
// evaluates no node asks the budget as it goes: a long walk inside one
// built-in (hashing, comparing or showing a value of millions, a text's
// case, a sort, a long list made) through poll_work (values/work_poll.h),
// whose watch a budget is, and reading a file or inferring its columns
// through poll_here. So no single call runs on past the time.
//
// Once a limit is crossed the run is stopped: the node that crossed it
// fails, and so does every node evaluated after it, so nothing the run goes
// on with (a catch, a later row) gets any further.
//
// A check works out ahead of the run what it can of a constant or declared
// default, and leaves to the run what crossed its budget (WorkedAhead).
// What it spent on such a thing is given back, so that a cheap constant
// after a costly one is still worked out, for as many things as the limits
// say (`give_backs`); after those the budget stays stopped. Time is never
// given back: a limit crossed at or past the deadline is crossed as the
// time, so nothing starts after the deadline.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/values/collection.h"
#include "engine/values/value.h"
#include "engine/values/value_bytes.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

// The only watch there is: the thread's work watch is always a RunBudget.
class RunBudget final : public values::WorkWatch {
 public:
  struct Limits {
    uint64_t steps = 0;
    uint64_t bytes = 0;
    // No bound on time when zero.
    std::chrono::milliseconds time{0};
    uint64_t give_backs = 0;
  };

  // Starts spending on this thread, in place of the budget running there
  // (which runs again when this one ends).
  explicit RunBudget(Limits limits);
  ~RunBudget();
  RunBudget(const RunBudget&) = delete;
  RunBudget& operator=(const RunBudget&) = delete;

  // The budget spent on this thread, or none.
  static RunBudget* current() {
    return static_cast<RunBudget*>(values::work_watch_slot().load(std::memory_order_relaxed));
  }

  // One node evaluated. Throws once a limit is crossed.
  void spend_step() {
    if (stopped_ || ++steps_ > next_checkpoint_) [[unlikely]]
      checkpoint();
  }
  // A value an operation made. Throws once a limit is crossed.
  void spend_value(const values::Value& made);
  // A value handed to an operation, which may walk all of it. Throws once a
  // limit is crossed.
  void spend_walk(const values::Value& handed);

  // The same on the budget running on this thread, when there is one: an
  // ordinary run pays one test.
  static void spend_walk_here(const values::Value& handed) {
    if (RunBudget* budget = current()) [[unlikely]]
      budget->spend_walk(handed);
  }
  // Steps of work no node stands for (elements a lazy sequence examines).
  static void spend_steps_here(uint64_t steps) {
    if (RunBudget* budget = current()) [[unlikely]]
      budget->spend_steps(steps);
  }
  // Work that evaluates no node (a file read, a column inferred) asks here
  // every row or chunk it reads: throws as a node would once the budget
  // running on this thread was crossed, asked to stop or is past its time.
  // An ordinary run pays one test.
  static void poll_here() { values::poll_work(); }
  // The same asked of this budget: throws once it was crossed, asked to
  // stop or is past its time.
  void poll() override;
  // What an operation is about to make (a range's elements), tested before
  // it makes it: a value that would cross the byte limit stops the run
  // without being made. What is made is spent afterwards as any value.
  static void refuse_ahead(uint64_t bytes) {
    if (RunBudget* budget = current()) [[unlikely]]
      budget->refuse_bytes(bytes);
  }
  // A size worked out ahead of making a value (values/value_bytes.h).
  using AheadBytes = values::ByteCount;
  // What a built-in is about to make, in bytes as spend_value counts them
  // (values/value_bytes.h: cell_bytes for a list of cells, the stores'
  // gathered_bytes and counted_bytes for a table's columns), tested before it
  // makes any of it: past kMaxValueBytes it fails as "{maker} would make a
  // value of {} bytes; ...", budget or none, and under a budget it is
  // refused as refuse_ahead. Every built-in whose result can outgrow its
  // arguments (a replace, a join, a pivot) calls it once it knows or bounds
  // that size.
  static void refuse_oversized(std::string_view maker, AheadBytes bytes);
  // The bytes `cells` values take in a list of cells.
  static constexpr AheadBytes cell_bytes(AheadBytes cells) { return values::cell_bytes(cells); }
  // For a list of values whose count is known only as they come (the
  // matches of a pattern, the days of a date range): when the list is full,
  // what it is about to grow to, refused as refuse_oversized before it grows.
  static void refuse_growth(std::string_view maker, const std::vector<values::Value>& list) {
    if (list.size() == list.capacity()) [[unlikely]]
      refuse_oversized(maker, cell_bytes(list.empty() ? 1 : 2 * list.size()));
  }

  // Room in a list that a value grows in place (a text's bytes, a
  // column's or an array's cells) for `needed` elements, once the growth
  // was refused or let through by its size: doubling, so a value grown a
  // piece at a time costs linear time, but never past `most`, the elements
  // the value may hold within kMaxValueBytes, so the room made for the
  // last growths within the bound is not twice the bound. A text's room is
  // made afresh where doubling would pass `most` (its reserve doubles
  // whatever is asked).
  template <class List>
  static void grow_room(List& list, size_t needed, size_t most) {
    if (needed <= list.capacity()) return;
    const size_t doubled = 2 * list.capacity();
    const size_t room = std::max(needed, std::min(doubled, most));
    if constexpr (std::is_same_v<List, std::string>) {
      if (room < doubled) {
        std::string fresh;
        fresh.reserve(room);
        fresh.append(list);
        list.swap(fresh);
        return;
      }
    }
    list.reserve(room);
  }

  // Whether a limit was crossed.
  bool stopped() const { return stopped_; }
  // Whether the budget running on this thread, if any, was crossed.
  static bool stopped_here() {
    const RunBudget* budget = current();
    return budget && budget->stopped_;
  }
  // A value a check left to the run was read: the budget running on this
  // thread stops as if crossed, so that what reads it is left to the run
  // too. Without a budget no such value exists, and reading one is a fault
  // of the engine (std::logic_error).
  [[noreturn]] static void stop_here();
  // When the budget running on this thread was crossed: throws that `what`
  // (a file a check reads to learn its columns) is too costly to evaluate
  // before a run, at `position`. Returns otherwise. What a file holds has no
  // type of its own to fall back on, as a constant's expression has.
  static void refuse_costly(std::string_view what, uint64_t position);
  // What stopped the run, as spent when it crossed the limit: "1,000,001
  // steps", "making 67,108,865 bytes of values" or "2 seconds".
  std::string stopped_after() const;
  // Throws this budget's stop again when it was the time it shares with
  // the budget around it (see above): the crossing is the outer work's, not
  // this budget's own, and is passed on as such. Returns otherwise.
  void pass_on_shared_time();

 private:
  friend class StopSignal;
  friend class WorkedAhead;
  enum class Crossed : uint8_t { None, Steps, Bytes, Time, Asked };
  struct Asked {};
  // A budget that stands for a stop asked from another thread: stopped from
  // the start, and never installed by its own constructor.
  explicit RunBudget(Asked);

  void checkpoint();
  [[noreturn]] void stop(Crossed crossed);
  void refuse_bytes(uint64_t bytes);
  void spend_steps(uint64_t steps);

  // A budget lives in this thread's work-watch slot, where a StopSignal may
  // put its stopped budget in place from another thread.
  RunBudget* outer_ = nullptr;
  Limits limits_;
  // The step count at which spend_step looks further: the step limit, or
  // the next reading of the clock when the time is bounded.
  uint64_t next_checkpoint_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
  // The deadline is the outer budget's, which a crossing of it stops too.
  bool shares_time_ = false;
  uint64_t steps_ = 0;
  uint64_t bytes_ = 0;
  uint64_t given_back_ = 0;  // things left to the run whose spending was given back
  bool stopped_ = false;
  Crossed crossed_ = Crossed::None;
};

// While one lives on a thread, the cells compact columns make there the
// first time they are read as cells (values/column_store.h) are counted for
// `maker`, a table function reading a loaded table, and refused past
// kMaxValueBytes as refuse_oversized refuses, before each column's cells
// are made: reading ten million rows of a dozen columns a column at a time
// stops at the bound, not when memory runs out. Under a run budget they
// are spent ahead as refuse_ahead spends. A watch put on inside another
// counts for itself and gives the thread back to the other when it ends.
class CountedCells final : public values::CellsWatch {
 public:
  explicit CountedCells(std::string_view maker);
  ~CountedCells();
  CountedCells(const CountedCells&) = delete;
  CountedCells& operator=(const CountedCells&) = delete;

  void making(uint64_t bytes) override;

 private:
  std::string_view maker_;
  RunBudget::AheadBytes made_ = 0;
  values::CellsWatch* outer_;
};

// How often a budget with a time limit reads the clock: every this many
// steps (a few microseconds of evaluation).
inline constexpr uint64_t kClockSteps = 4096;

// A stop asked, from any thread, of the work one thread is doing: a run
// whose window is closing, a check that a newer keystroke has replaced.
// The working thread opens a Scope on the signal; request() then makes the
// next node evaluated on that thread fail with "The run was stopped.", and
// every node after it, as a crossed budget does (the fast path stands
// aside and gives its loops back to the evaluator), and the next poll of a
// long walk inside a built-in or a file read. A request made before the
// scope opens takes effect as it opens; one made after it closes touches
// nothing else that thread does.
class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Any thread, any number of times.
  void request();
  bool requested() const;
  // Whether a stop was asked of the scope open on this thread, while it was
  // open: the work done since may be cut short, and what it found is not to
  // be kept.
  static bool asked_here();

  // Open on the thread that does the work, for as long as it does it.
  // Scopes on one thread do not nest.
  class Scope {
   public:
    explicit Scope(StopSignal& signal);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    StopSignal& signal_;
    RunBudget stopped_;
    RunBudget* outer_;
  };

 private:
  mutable std::mutex mutex_;
  bool requested_ = false;
  // While a scope is open: its thread's budget slot and stopped budget.
  std::atomic<values::WorkWatch*>* slot_ = nullptr;
  RunBudget* stopped_ = nullptr;
};

// Works out one thing a check may leave to the run (a constant, a declared
// default), while it lives on a thread. After the thing failed, left_to_run
// says whether it failed because the budget running there was crossed (or
// a value left to the run was read): then the check leaves it to the run,
// and what was spent on it is given back, while the budget's give-backs
// last. Any other failure is the thing's own.
class WorkedAhead {
 public:
  WorkedAhead();
  WorkedAhead(const WorkedAhead&) = delete;
  WorkedAhead& operator=(const WorkedAhead&) = delete;

  bool left_to_run();

 private:
  RunBudget* budget_;
  uint64_t steps_ = 0;
  uint64_t bytes_ = 0;
  bool stopped_ = false;  // the budget was stopped before the thing began
};

// Marks, while it lives on a thread, a check made on its own before any run
// (the editor's check of a script), as against the check a run makes of each
// statement. What such a check works out ahead of the run must stay cheap:
// it evaluates constants under a RunBudget, and a load learns its file's
// columns from a bounded first part. The run works all of it out in full.
class CheckAhead {
 public:
  CheckAhead() : outer_(active_) { active_ = true; }
  ~CheckAhead() { active_ = outer_; }
  CheckAhead(const CheckAhead&) = delete;
  CheckAhead& operator=(const CheckAhead&) = delete;

  static bool active() { return active_; }

 private:
  static constinit thread_local bool active_;
  bool outer_;
};

}  // namespace zelk::eval
