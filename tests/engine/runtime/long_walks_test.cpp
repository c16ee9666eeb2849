// One built-in call over a large value keeps its budget's clock and hears a
// stop asked from another thread: the walks inside it (hashing, comparing,
// showing, sorting, grouping, mapping a text, making a long list) poll as
// they go, so the call ends soon after the time is up instead of running to
// its end.
#include <time.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/run_budget.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using values::ExpressionError;

// The calls below take ten times the budget's time or more, and what comes
// before them (the check of the call, reading its arguments) far less: a
// millisecond or two in the sanitized build, which is ten to fifty times
// slower than a Release build and takes a fifth of the rows.
#if defined(__SANITIZE_ADDRESS__)
#define ZELK_LONG_WALKS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_LONG_WALKS_SANITIZED 1
#endif
#endif
#ifdef ZELK_LONG_WALKS_SANITIZED
constexpr int kRows = 200'000;
constexpr int kSquare = 60;
constexpr std::chrono::milliseconds kTime{20};
#else
constexpr int kRows = 1'000'000;
constexpr int kSquare = 150;
constexpr std::chrono::milliseconds kTime{5};
#endif

// The values the calls walk, made once: ints, arrays of them, decimals,
// short texts, a long text of two-byte letters and words, and tables of
// kRows rows (built below from the arrays).
std::string setup_script() {
  return fmt::format(R"(
let ints = range(0, {0})
let other = range(0, {0})
let nested = array(ints, ints, ints)
let decimals = map(ints, [_] * 1.5)
let groups = map(ints, [_] % 1000)
let words = map(ints, concat("w", ([_] % 5000)::TEXT))
let letters = replace(pad_left("", 65535), " ", replace(pad_left("", {1}), " ", "é a "))
let commas = replace(letters, " ", ",")
let rows = map(range(0, {2}), array([_], [_] + 1))
let few = range(0, 1000)
let doubled = map(few, [_] * 2)
import "math" as m
import "linalg" as la
import "regex" as re
1
)",
                     kRows, kRows / 20'000, kRows / 10);
}

values::ColumnStore cells_of(const Calculator& session, const std::string& name) {
  return values::ColumnStore(session.variables().find(name)->second.as_array().values);
}

class LongWalks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    using values::Type;
    session_ = new Calculator(Calculator::with_functions(default_functions()));
    session_->eval(setup_script());
    const Calculator& s = *session_;
    session_->set("t", values::Value::table(values::Table::make(
                           {{"a", Type::flat("int")}, {"b", Type::flat("int")}, {"w", Type::flat("text")},
                            {"d", Type::flat("decimal")}},
                           {cells_of(s, "ints"), cells_of(s, "groups"), cells_of(s, "words"), cells_of(s, "decimals")})));
    session_->set("keys", values::Value::table(values::Table::make({{"b", Type::flat("int")}, {"k", Type::flat("int")}},
                                                                   {cells_of(s, "few"), cells_of(s, "doubled")})));
    session_->set("more", values::Value::table(values::Table::make({{"c", Type::flat("int")}, {"l", Type::flat("int")}},
                                                                   {cells_of(s, "few"), cells_of(s, "doubled")})));
    // A square matrix of decimals, nearly diagonal so that it inverts.
    std::vector<std::vector<values::Value>> rows(kSquare);
    for (int i = 0; i < kSquare; ++i)
      for (int j = 0; j < kSquare; ++j)
        rows[i].push_back(values::Value::decimal(values::Decimal::from_i64(i == j ? kSquare : (i + j) % 3)));
    session_->set("square", values::Value::matrix(values::Matrix::make(Type::flat("decimal"), std::move(rows))));
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  // What a call gives, unshown: a value of millions would take long to
  // show, and what shows it polls as well.
  static std::string outcome(std::string_view script) {
    try {
      session_->eval(script);
      return "a value";
    } catch (const ExpressionError& e) {
      return e.headline();
    }
  }
  static Calculator* session_;
};

Calculator* LongWalks::session_ = nullptr;

// Calls that walk one large value for far longer than the budget's time,
// written bare: nothing after the call walks its result, so only a poll
// inside the call can see the time is up.
constexpr std::string_view kLongCalls[] = {
    // Hashing, comparing and showing values that hold millions.
    "distinct(nested)",
    "count_distinct(nested)",
    "index_of(nested, other)",
    "distinct(rows)",
    // Texts.
    "upper(letters)",
    "lower(letters)",
    "title(letters)",
    "capitalize(letters)",
    "split(commas, \",\")",
    "replace(letters, \"a\", \"bc\")",
    "len(letters)",
    // Collections.
    "distinct(decimals)",
    "contains(decimals, 0.25)",
    "sort_by(words, decimals, \"desc\")",
    // Tables.
    "sort(t, [w])",
    "sort(t, [d], \"desc\")",
    "groupby(t, \"w\", \"d\", \"sum\")",
    "summarize(t, array(\"w\"), \"n\", count(), \"total\", sum([d]))",
    "distinct(t, \"w\", \"d\")",
    "inner_join(t, keys, \"b\")",
    "left_join(t, keys, \"b\")",
    "union(t, t)",
    "except(t, t)",
    "pivot(t, \"w\", \"d\", \"sum\", array(\"w1\", \"w2\"))",
    "unpivot(t, array(\"a\", \"b\"), \"k\", \"v\")",
    "concat_rows(t, t)",
    "droprow(t, 0)",
    "profile(t)",
    "split_column(t, \"w\", \"w\", array(\"x\", \"y\"))",
    "square @ square",
    "cross_join(keys, more)",
    "semi_join(t, keys, \"b\")",
    "lookup(t, \"b\", keys, \"b\", \"k\")",
    "extend(t, \"r\", rank([d]))",
    // Standard modules.
    "m::allocate(1000, ints)",
    "la::inverse(square)",
    "re::find_all(letters, \"a\")",
};

// The processor time this thread has taken: what the call worked, however
// loaded the machine is (the budget's clock is the wall's, which runs at
// least as fast).
std::chrono::nanoseconds thread_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Past the time the call fails as the budget stops it, soon after the time
// is up, not when the call is done.
TEST_F(LongWalks, ALongCallEndsAtItsBudgetsTime) {
  const std::string stopped = fmt::format("ValueError: The run was stopped after {} ms.", kTime.count());
  for (std::string_view call : kLongCalls) {
    const auto started = thread_time();
    std::string result;
    {
      RunBudget budget({UINT64_MAX, UINT64_MAX, kTime});
      result = outcome(call);
    }
    EXPECT_EQ(result, stopped) << call;
    EXPECT_LT(thread_time() - started, kTime + 1s) << call;
  }
}

// A stop asked from another thread, while a run with no budget is inside
// the call, ends it there.
TEST_F(LongWalks, AStopAskedDuringALongCallEndsIt) {
  for (std::string_view call : {"distinct(nested)", "upper(letters)", "groupby(t, \"w\", \"d\", \"sum\")"}) {
    StopSignal signal;
    std::string result;
    Clock::time_point asked;
    std::thread worker([&] {
      StopSignal::Scope scope(signal);
      result = outcome(call);
    });
    std::this_thread::sleep_for(kTime);
    asked = Clock::now();
    signal.request();
    worker.join();
    EXPECT_EQ(result, "ValueError: The run was stopped.") << call;
    EXPECT_LT(Clock::now() - asked, 1s) << call;
  }
}

}  // namespace
}  // namespace zelk::eval
