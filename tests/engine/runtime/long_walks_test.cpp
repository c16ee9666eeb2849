// One built-in call over a large value keeps its budget's clock and hears a
// stop asked from another thread: the walks inside it (hashing, comparing,
// showing, sorting, grouping, mapping a text, making a long list, a
// module's searches and eliminations) poll or charge the budget as they go,
// so the call ends soon after the time is up instead of running to its
// end. Every built-in and every standard-module member is called so, with
// the largest values a check hands it.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/run_budget.h"
#include "engine/session/calculator.h"
#include "engine/stdlib/registry.h"
#include "tools/thread_time.h"

namespace zelk::eval {
namespace {

using namespace std::chrono_literals;
using values::ExpressionError;

// The calls below take ten times the budget's time or more, and what comes
// before them (the check of the call, reading its arguments) far less: a
// millisecond or two in the sanitized build, which is ten to fifty times
// slower than a Release build and takes a fifth of the rows.
#if defined(__SANITIZE_ADDRESS__)
#define ZELK_LONG_WALKS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for the feature is nested under the check that __has_feature exists, because a
// preprocessor without it could not read the call even in a branch that is not taken.
#define ZELK_LONG_WALKS_SANITIZED 1
#endif
#endif
#ifdef ZELK_LONG_WALKS_SANITIZED
// The count must stay a multiple of 1000, since the script reshapes this many numbers into 1000
// rows of kRows / 1000: here 1000 × 200. It is also divided by 20,000 to size the generated texts,
// which gives 10 pieces here, and a count below 20,000 would leave them empty.
constexpr int kRows = 200'000;
// The side of both square matrices, so 3,600 cells each. It must stay a multiple of 3 for the
// decimal matrix to keep the balance that makes it invertible.
constexpr int kSquare = 60;
// The same value is the time limit of a run, part of the expected error message, and the wait
// before a stop is asked from the other thread.
constexpr std::chrono::milliseconds kTime{20};
#else
// The same divisions give 1000 columns for the wide matrix and 50 pieces for each generated text.
constexpr int kRows = 1'000'000;
// This gives 22,500 cells a matrix. Work on an elimination grows much faster than the side, so a
// small change here moves the running time a lot.
constexpr int kSquare = 150;
constexpr std::chrono::milliseconds kTime{5};
#endif
// The long text is this many pieces of 65,535 × "é a ", the same in both
// builds. At 100 pieces (33 MB) lower() of the whole text takes about 470
// million instructions in the Release build, over a tenth of a second and
// twenty times its budget, and several times longer in the sanitized build,
// whose budget is four times longer.
constexpr int kTextPieces = 100;

// Every standard module, imported under its own name: the registry's
// members are then named "{module}::{member}".
std::string all_modules() {
  // The result is pasted into the setup script, so each import needs its own line. A module called
  // math gives the line: import "math" as math. The alias has to equal the module's name, because
  // both the calls in the tables and the filter over the registry look for that prefix.
  std::string imports;
  for (std::string_view module : stdlib::kModuleNames) imports += fmt::format("import \"{0}\" as {0}\n", module);
  return imports;
}

// The values the calls walk, made once: ints, arrays of them, decimals,
// short texts, a long text of two-byte letters and words, cash flows and
// their dates, long texts of digits, hex and ratios, a blob and a bit
// string of megabytes, matrices, and tables of kRows rows (built below
// from the arrays).
std::string setup_script() {
  // The script goes through fmt, so a literal brace in it would have to be doubled. Long texts are
  // made in two steps: pad_left gives a run of spaces, the inner replace turns each into a short
  // piece, and the outer one turns each of 65,535 spaces into that whole run. With 50 pieces,
  // hexes has 65,535 × 50 × 4 = 13,107,000 characters. The first numbers of flows are negative and
  // the later ones positive, which gives the rate searches a change of sign. Lines use names bound
  // above them, so their order matters.
  return fmt::format(R"(
let ints = range(0, {0})
let other = range(0, {0})
let nested = array(ints, ints, ints)
let decimals = map(ints, [_] * 1.5)
let groups = map(ints, [_] % 1000)
let words = map(ints, concat("w", ([_] % 5000)::TEXT))
let letters = replace(pad_left("", 65535), " ", replace(pad_left("", {7}), " ", "é a "))
let commas = replace(letters, " ", ",")
let rows = map(range(0, {2}), array([_], [_] + 1))
let few = range(0, 1000)
let doubled = map(few, [_] * 2)
let flows = range(-10, {0} - 10)
let dates = take(range(2000-01-01, 9000-01-01, 1d), {0})
let hexes = replace(pad_left("", 65535), " ", replace(pad_left("", {1}), " ", "0a1B"))
let noise = replace(pad_left("", 65535), " ", replace(pad_left("", {1}), " ", "a.b "))
let ratios = concat("1", replace(pad_left("", 65535), " ", replace(pad_left("", {1}), " ", ":2")))
let digits = replace(pad_left("", 65535), " ", replace(pad_left("", {1}), " ", "1011"))
let directives = replace(pad_left("", 65535), " ", replace(pad_left("", {1}), " ", "%d"))
{4}
let big_blob = blob::repeat(blob::from_hex("00ff7e"), {0} * 4)
let big_bits = bitstring::resize(b"1", 10000000)
let big_base64 = blob::to_base64(big_blob)
let whole = linalg::reshape((range(1, {3} * {3} + 1) * range(1, {3} * {3} + 1) * 31 + range(1, {3} * {3} + 1) * 7) % 1000003, {3}, {3})
let half = {5}
let thousandth = {6}
let wide = linalg::reshape(range(0, {0}), 1000, thousandth)
let column_vector = range(1, {3} + 1)
let box = shipping::container("MSCU1234566")
let stops = array(color::named("white"), color::named("red"))
1
)",
                     kRows, kRows / 20'000, kRows / 10, kSquare, all_modules(), kRows / 2, kRows / 1000, kTextPieces);
}

// The name must already be bound to an array by the setup script, because the lookup's result is
// used without a check for a missing name. Going through the session lets the tables be built from
// the very arrays the calls also use.
values::ColumnStore cells_of(const Calculator& session, const std::string& name) {
  return values::ColumnStore(session.variables().find(name)->second.as_array().values);
}

// Holds one session for the whole suite, since making its values takes far longer than the time a
// call is given. The suite's setup fills it, the tests run their scripts in it through outcome,
// and the teardown frees it. The scripts in the tables bind no names, so a row can rely on the
// same values whichever rows ran before it.
class LongWalks : public ::testing::Test {
 protected:
  // Runs once before the first test and outside any RunBudget, so the time limit of the tests does
  // not cut the setup short. The script comes first, because the tables below are assembled from
  // the arrays it binds, and the values set here are then known to later scripts by name.
  static void SetUpTestSuite() {
    using values::Type;
    session_ = new Calculator(Calculator::with_functions(default_functions()));
    // The imports at work here also put the modules' members among the session's functions, which
    // is where the check for complete coverage finds them.
    session_->eval(setup_script());
    const Calculator& s = *session_;
    // The four columns have equal length because groups, words and decimals are each mapped from
    // ints. The row with a = 5001 holds b = 1, w = "w1" and d = 7501.5. So b has 1000 different
    // values and w has 5000, while no value of d repeats, which gives the grouping, joining and
    // ranking calls both many repeats and many distinct keys.
    session_->set("t", values::Value::table(values::Table::make(
                           {{"a", Type::flat("int")}, {"b", Type::flat("int")}, {"w", Type::flat("text")},
                            {"d", Type::flat("decimal")}},
                           {cells_of(s, "ints"), cells_of(s, "groups"), cells_of(s, "words"), cells_of(s, "decimals")})));
    // The keys run from 0 to 999, just the values of b in the large table, so each of its rows
    // finds exactly one partner: b = 7 meets k = 14. A join on b therefore goes through all the
    // rows without multiplying them.
    session_->set("keys", values::Value::table(values::Table::make({{"b", Type::flat("int")}, {"k", Type::flat("int")}},
                                                                   {cells_of(s, "few"), cells_of(s, "doubled")})));
    // The column names differ from those of keys, so the two can stand side by side in one result.
    // Their cross join has 1000 × 1000 = 1,000,000 rows, in either build.
    session_->set("more", values::Value::table(values::Table::make({{"c", Type::flat("int")}, {"l", Type::flat("int")}},
                                                                   {cells_of(s, "few"), cells_of(s, "doubled")})));
    // A square matrix of decimals, nearly diagonal so that it inverts.
    std::vector<std::vector<values::Value>> rows(kSquare);
    // Off the diagonal the cells run through 0, 1 and 2, so a row of 150 would sum to 50 × 3 = 150
    // before its diagonal cell is replaced. What is left is at most the diagonal's 150: row 0
    // keeps 150, and row 1 gives up a 2 and keeps 148. The diagonal is never outweighed, and in
    // some rows it is larger, which is enough here for an inverse to exist.
    for (int i = 0; i < kSquare; ++i)
      for (int j = 0; j < kSquare; ++j)
        rows[i].push_back(values::Value::decimal(values::Decimal::from_i64(i == j ? kSquare : (i + j) % 3)));
    session_->set("square", values::Value::matrix(values::Matrix::make(Type::flat("decimal"), std::move(rows))));
    // A rates table of kRows rows, every one of them a pair to "USD".
    std::vector<values::Value> quotes(kRows, values::Value::text("USD"));
    // The base column holds the words w0 to w4999, so no row names EUR as its base. The currency
    // calls, which ask for EUR and USD, have no row here that gives their pair. The dates are one
    // day apart, and the range they are taken from spans 7000 years, over 2.5 million days, so it
    // can fill every row.
    session_->set("rates", values::Value::table(values::Table::make(
                               {{"date", Type::flat("date")}, {"base", Type::flat("text")},
                                {"quote", Type::flat("text")}, {"rate", Type::flat("decimal")}},
                               {cells_of(s, "dates"), cells_of(s, "words"), values::ColumnStore(std::move(quotes)),
                                cells_of(s, "decimals")})));
  }
  static void TearDownTestSuite() {
    // The session is freed here and not at program exit, so its large values are gone before other
    // suites run. The pointer is cleared so that no later use can reach the freed object.
    delete session_;
    session_ = nullptr;
  }
  // What a call gives, unshown: a value of millions would take long to
  // show, and what shows it polls as well.
  static std::string outcome(std::string_view script) {
    // A stop by the budget or by a signal arrives as the same exception type as an error in the
    // script, so both become text here and the tests tell them apart by the message. An exception
    // of another type is not caught and fails the test.
    try {
      session_->eval(script);
      // A fixed text that cannot be taken for an error: it matches neither of the stop messages
      // and starts with none of the check errors' names.
      return "a value";
    } catch (const ExpressionError& e) {
      // The headline starts with the kind of error, as in "ValueError: ...", and the tests rely on
      // that: some compare the whole line, and one looks only at how it begins.
      return e.headline();
    }
  }
  // GoogleTest makes a new fixture object for each test, so the shared session has to be static. A
  // pointer lets the suite's setup and teardown decide when it is made and freed.
  static Calculator* session_;
};

// Stays null until the suite's setup runs, so nothing heavy is built while the program loads.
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
    "format(2024-01-01, directives)",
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
    "math::allocate(1000, ints)",
    "linalg::inverse(square)",
    "regex::find_all(letters, \"a\")",
};

using test_tools::thread_time;

// Past the time the call fails as the budget stops it, soon after the time
// is up, not when the call is done.
TEST_F(LongWalks, ALongCallEndsAtItsBudgetsTime) {
  // With a limit of 5 ms the expected line is "ValueError: The run was stopped after 5 ms." It is
  // built from the constant because the limit differs between the builds.
  const std::string stopped = fmt::format("ValueError: The run was stopped after {} ms.", kTime.count());
  for (std::string_view call : kLongCalls) {
    // The time is the thread's own processor time, so a busy machine that keeps the test waiting
    // does not make a call look slow.
    const auto started = thread_time();
    std::string result;
    {
      // The budget is not handed to the call: while this object lives, it applies to what the
      // thread evaluates. The other two limits are set as high as they go, leaving the time as the
      // one that ends the call. The braces end the budget before the checks and before the next
      // round makes its own.
      RunBudget budget({UINT64_MAX, UINT64_MAX, kTime});
      result = outcome(call);
    }
    // The whole line must match, so a call that finishes in time fails here just as one that ends
    // in another error does. If a call becomes fast enough to finish, it needs a larger value or
    // has to leave this list.
    EXPECT_EQ(result, stopped) << call;
    // The extra second allows for the work between two polls and for undoing what the call had
    // built. With a limit of 5 ms a call may use up to 1,005 ms.
    EXPECT_LT(thread_time() - started, kTime + 1s) << call;
  }
}

// One call of every built-in and every standard-module member (the
// registry's name, then the call), each handed the largest values a check
// lets through: collections of kRows elements, a text of megabytes, a
// matrix whose elimination runs in numbers of thousands of digits, the
// largest counts and periods a member takes.
struct RegistryCall {
  // Must be spelled exactly as the registry has it, with the module's prefix for a member, because
  // the coverage check compares the two as text.
  std::string_view name;
  // The script to run, which need not start with the name: rank has to be called inside extend,
  // and shipping::owner stands behind a test that box is a container. The coverage check trusts
  // the name alone, so the call must really use the function it is listed for.
  std::string_view call;
};
// Unlike in the list of long calls, a row may end in a value, in a stop, or in an error raised by
// the function's body. Handing letters to color::named is fine, since the refusal has to come
// quickly as well. What a row may not do is fail the check made before the body runs. Sizes are
// often written out and do not shrink in the sanitized build: random::rand_matrix(1000, 10000)
// asks for 10,000,000 cells in both.
constexpr RegistryCall kEveryCall[] = {
    // Core, logic and values.
    {"abs", "abs(-79228162514264337593543950335.0)"},
    {"all", "all(ints, [_] >= 0)"},
    {"and", "and(contains(decimals, -1.0), true)"},
    {"any", "any(ints, [_] < 0)"},
    {"array", "array(ints, other, ints)"},
    {"blank", "blank()"},
    {"blank_if", "blank_if(ints, other)"},
    {"coalesce", "coalesce(blank(), ints)"},
    {"conj", "conj(3 + 4i)"},
    {"e", "e()"},
    {"error", "error(letters)"},
    {"fraction", "fraction(9223372036854775807, 3)"},
    {"if", "if(contains(decimals, -1.0), ints, other)"},
    {"im", "im(3 + 4i)"},
    {"infinity", "infinity()"},
    {"isblank", "isblank(ints)"},
    {"is_empty", "is_empty(letters)"},
    {"not", "not(contains(decimals, -1.0))"},
    {"or", "or(contains(decimals, -1.0), false)"},
    {"pi", "pi()"},
    {"re", "re(3 + 4i)"},
    {"type_of", "type_of(t)"},
    {"xor", "xor(contains(decimals, -1.0), true)"},
    // Numbers and aggregates.
    {"avg", "avg(decimals)"},
    {"ceil", "ceil(79228162514264337593543950335.0, 7.0)"},
    {"count", "count(ints, [_] > 5)"},
    {"max", "max(decimals)"},
    {"min", "min(words)"},
    {"round", "round(7922816251426433759354395033.5, 0)"},
    {"sum", "sum(decimals)"},
    // Texts.
    {"capitalize", "capitalize(letters)"},
    {"concat", "concat(letters, letters)"},
    {"contains", "contains(letters, \"zz\")"},
    {"ends_with", "ends_with(letters, \"zz\")"},
    {"format", "format(1.5, letters)"},
    {"left", "left(letters, 100000000)"},
    {"len", "len(letters)"},
    {"lower", "lower(letters)"},
    {"mid", "mid(letters, 1, 100000000)"},
    {"pad_left", "pad_left(letters, 65535)"},
    {"pad_right", "pad_right(letters, 65535)"},
    {"parse_date", "parse_date(letters)"},
    {"parse_decimal", "parse_decimal(digits)"},
    {"parse_int", "parse_int(digits)"},
    {"replace", "replace(letters, \"a\", \"bc\")"},
    {"reverse", "reverse(ints)"},
    {"right", "right(letters, 100000000)"},
    {"split", "split(commas, \",\")"},
    {"starts_with", "starts_with(letters, \"zz\")"},
    {"title", "title(letters)"},
    {"trim", "trim(letters)"},
    {"upper", "upper(letters)"},
    // Dates and times.
    {"date", "date(9999, 12, 31)"},
    {"datetime", "datetime(9999, 12, 31, 23, 59)"},
    {"dayname", "dayname(date(9999, 12, 31))"},
    {"dayname_ph", "dayname_ph(date(9999, 12, 31))"},
    {"days_between", "days_between(date(1, 1, 1), date(9999, 12, 31))"},
    {"eomonth", "eomonth(date(9999, 12, 31))"},
    {"eoquarter", "eoquarter(date(9999, 12, 31))"},
    {"eoyear", "eoyear(date(9999, 12, 31))"},
    {"holiday_name", "holiday_name(date(9999, 12, 25))"},
    {"hours_between", "hours_between(datetime(1, 1, 1, 0, 0), datetime(9999, 12, 31, 23, 59))"},
    {"is_public_holiday", "is_public_holiday(date(9999, 12, 25))"},
    {"now", "now()"},
    {"somonth", "somonth(date(9999, 12, 31))"},
    {"soquarter", "soquarter(date(9999, 12, 31))"},
    {"soyear", "soyear(date(9999, 12, 31))"},
    {"time", "time(23, 59)"},
    {"today", "today()"},
    // Collections.
    {"at", "at(ints, 5)"},
    {"column", "column(\"n\", ints)"},
    {"distinct", "distinct(decimals)"},
    {"first", "first(ints)"},
    {"index_of", "index_of(nested, other)"},
    {"last", "last(ints)"},
    {"matrix", "matrix(ints, other)"},
    {"near", "near(1.5, 1.6, 0.5)"},
    {"range", "range(0, 10000000)"},
    {"range_inclusive", "range_inclusive(0, 9999999)"},
    {"skip", "skip(ints, 1)"},
    {"sort", "sort(decimals)"},
    {"sort_by", "sort_by(words, decimals, \"desc\")"},
    {"take", "take(ints, 100000000)"},
    {"take_last", "take_last(ints, 100000000)"},
    {"zip", "zip(ints, other)"},
    // Higher-order.
    {"filter", "filter(ints, [_] > 5)"},
    {"map", "map(ints, [_] * 2)"},
    {"reduce", "reduce(ints, 0, [acc] + [_])"},
    {"scan", "scan(ints, 0, [acc] + [_])"},
    // Tables.
    {"anti_join", "anti_join(t, keys, \"b\")"},
    {"append", "append(t, 1, 2, \"x\", 1.5)"},
    {"colcount", "colcount(t)"},
    {"column_names", "column_names(t)"},
    {"concat_cols", "concat_cols(t, more)"},
    {"concat_rows", "concat_rows(t, t)"},
    {"count_distinct", "count_distinct(nested)"},
    {"cross_join", "cross_join(keys, more)"},
    {"drop", "drop(t, \"a\")"},
    {"droprow", "droprow(t, 0)"},
    {"except", "except(t, t)"},
    {"extend", "extend(t, \"r\", [d] * 2)"},
    {"fill_down", "fill_down(t, \"a\")"},
    {"fill_up", "fill_up(t, \"a\")"},
    {"groupby", "groupby(t, \"w\", \"d\", \"sum\")"},
    {"inner_join", "inner_join(t, keys, \"b\")"},
    {"intersect", "intersect(t, t)"},
    {"left_join", "left_join(t, keys, \"b\")"},
    {"lookup", "lookup(t, \"b\", keys, \"b\", \"k\")"},
    {"pivot", "pivot(t, \"w\", \"d\", \"sum\", array(\"w1\", \"w2\"))"},
    {"profile", "profile(t)"},
    {"pull", "pull(t, \"w\")"},
    {"relocate", "relocate(t, \"d\", \"before\", \"a\")"},
    {"rename", "rename(t, \"a\", \"z\")"},
    {"rowcount", "rowcount(t)"},
    {"same_rows", "same_rows(t, t)"},
    {"select", "select(t, \"w\", \"d\")"},
    {"semi_join", "semi_join(t, keys, \"b\")"},
    {"set_column", "set_column(t, \"d\", [d] * 2)"},
    {"setcell", "setcell(t, 3, \"a\", 1)"},
    {"split_column", "split_column(t, \"w\", \"w\", array(\"x\", \"y\"))"},
    {"summarize", "summarize(t, array(\"w\"), \"n\", count(), \"total\", sum([d]))"},
    {"table", "table(column(\"a\", 1), column(\"b\", 2))"},
    {"transpose", "transpose(take(select(t, \"a\", \"b\"), 2), \"x\", \"y\")"},
    {"union", "union(t, t)"},
    {"unpivot", "unpivot(t, array(\"a\", \"b\"), \"k\", \"v\")"},
    // Window functions, inside extend.
    {"dense_rank", "extend(t, \"r\", dense_rank([d]))"},
    {"lag", "extend(t, \"r\", lag([d]))"},
    {"lead", "extend(t, \"r\", lead([d]))"},
    {"ntile", "extend(t, \"r\", ntile(7))"},
    {"percent_rank", "extend(t, \"r\", percent_rank([d]))"},
    {"rank", "extend(t, \"r\", rank([d]))"},
    {"row_number", "extend(t, \"r\", row_number())"},
    {"running_all", "extend(t, \"r\", running_all([a] >= 0))"},
    {"running_any", "extend(t, \"r\", running_any([a] < 0))"},
    {"running_avg", "extend(t, \"r\", running_avg([d]))"},
    {"running_max", "extend(t, \"r\", running_max([d]))"},
    {"running_min", "extend(t, \"r\", running_min([d]))"},
    {"running_sum", "extend(t, \"r\", running_sum([d]))"},
    // bitstring.
    {"bitstring::and", "bitstring::and(big_bits, big_bits)"},
    {"bitstring::and_all", "bitstring::and_all(array(big_bits, big_bits, big_bits))"},
    {"bitstring::count", "bitstring::count(big_bits)"},
    {"bitstring::from_positions", "bitstring::from_positions(ints)"},
    {"bitstring::get", "bitstring::get(big_bits, 9999999)"},
    {"bitstring::length", "bitstring::length(big_bits)"},
    {"bitstring::not", "bitstring::not(big_bits)"},
    {"bitstring::octet_length", "bitstring::octet_length(big_bits)"},
    {"bitstring::or", "bitstring::or(big_bits, big_bits)"},
    {"bitstring::or_all", "bitstring::or_all(array(big_bits, big_bits, big_bits))"},
    {"bitstring::position", "bitstring::position(big_bits, b\"10\")"},
    {"bitstring::resize", "bitstring::resize(big_bits, 10000000)"},
    {"bitstring::set", "bitstring::set(big_bits, 9999999, 0)"},
    {"bitstring::shift_left", "bitstring::shift_left(big_bits, 3)"},
    {"bitstring::shift_right", "bitstring::shift_right(big_bits, 3)"},
    {"bitstring::to_blob", "bitstring::to_blob(big_bits)"},
    {"bitstring::xor", "bitstring::xor(big_bits, big_bits)"},
    {"bitstring::xor_all", "bitstring::xor_all(array(big_bits, big_bits, big_bits))"},
    // blob.
    {"blob::concat", "blob::concat(big_blob, big_blob)"},
    {"blob::decode", "blob::decode(big_blob, \"replace\")"},
    {"blob::empty", "blob::empty()"},
    {"blob::encode", "blob::encode(letters)"},
    {"blob::from_base64", "blob::from_base64(big_base64)"},
    {"blob::from_binary", "blob::from_binary(digits)"},
    {"blob::from_hex", "blob::from_hex(hexes)"},
    {"blob::length", "blob::length(big_blob)"},
    {"blob::md5", "blob::md5(big_blob)"},
    {"blob::repeat", "blob::repeat(big_blob, 100)"},
    {"blob::sha1", "blob::sha1(big_blob)"},
    {"blob::sha256", "blob::sha256(big_blob)"},
    {"blob::to_base64", "blob::to_base64(big_blob)"},
    {"blob::to_bitstring", "blob::to_bitstring(big_blob)"},
    {"blob::to_hex", "blob::to_hex(big_blob)"},
    // calculus.
    {"calculus::derivative", "calculus::derivative(|x| x ^ 2, 3)"},
    {"calculus::differences", "calculus::differences(decimals)"},
    {"calculus::gradient", "calculus::gradient(decimals, ints)"},
    {"calculus::integral", "calculus::integral(|x| x * x, 0, 1000000, 0.0000000001)"},
    {"calculus::maximize", "calculus::maximize(|x| -(x - 3) * (x - 3), -1000000, 1000000)"},
    {"calculus::minimize", "calculus::minimize(|x| (x - 3) * (x - 3), -1000000, 1000000)"},
    {"calculus::root", "calculus::root(|x| x * x * x - 2, -1000000, 1000000)"},
    {"calculus::trapezoid", "calculus::trapezoid(ints, decimals)"},
    // calendar.
    {"calendar::datedif", "calendar::datedif(date(1, 1, 1), date(9999, 12, 31), \"D\")"},
    {"calendar::days_in_month", "calendar::days_in_month(9999, 2)"},
    {"calendar::edate", "calendar::edate(date(1, 1, 1), 119987)"},
    {"calendar::fiscal_quarter", "calendar::fiscal_quarter(date(9999, 12, 31), 7)"},
    {"calendar::from_epoch", "calendar::from_epoch(253402300799)"},
    {"calendar::from_serial", "calendar::from_serial(2958465.999999)"},
    {"calendar::is_business_day", "calendar::is_business_day(date(9999, 12, 31))"},
    {"calendar::is_weekend", "calendar::is_weekend(date(9999, 12, 31))"},
    {"calendar::is_working_day", "calendar::is_working_day(date(9999, 12, 31))"},
    {"calendar::month_grid", "calendar::month_grid(9999, 12)"},
    {"calendar::networkdays", "calendar::networkdays(date(2000, 1, 3), date(2273, 10, 16))"},
    {"calendar::next_business_day", "calendar::next_business_day(date(9999, 12, 1))"},
    {"calendar::next_working_day", "calendar::next_working_day(date(9999, 12, 1))"},
    {"calendar::period_end", "calendar::period_end(date(9999, 12, 31), \"quarter\")"},
    {"calendar::period_start", "calendar::period_start(date(9999, 12, 31), \"quarter\")"},
    {"calendar::previous_business_day", "calendar::previous_business_day(date(1, 1, 31))"},
    {"calendar::weeknum", "calendar::weeknum(date(9999, 12, 31))"},
    {"calendar::workday", "calendar::workday(date(2000, 1, 3), 100000)"},
    {"calendar::yearfrac", "calendar::yearfrac(date(1, 1, 1), date(9999, 12, 31), 1)"},
    // color.
    {"color::bars", "color::bars(t, \"d\", color::named(\"teal\"))"},
    {"color::blue", "color::blue(color::named(\"teal\"))"},
    {"color::clear", "color::clear(color::bars(t, \"d\", color::named(\"teal\")), \"d\")"},
    {"color::contrast", "color::contrast(color::named(\"black\"), color::named(\"white\"))"},
    {"color::darken", "color::darken(color::named(\"teal\"), 30%)"},
    {"color::green", "color::green(color::named(\"teal\"))"},
    {"color::hex", "color::hex(letters)"},
    {"color::highlight", "color::highlight(t, \"d\", [d] > 5, color::named(\"red\"))"},
    {"color::highlight_row", "color::highlight_row(t, [d] > 5, color::named(\"red\"))"},
    {"color::hsl", "color::hsl(210, 60%, 40%)"},
    {"color::interpolate", "color::interpolate(5, 0, 10, stops)"},
    {"color::lighten", "color::lighten(color::named(\"teal\"), 20%)"},
    {"color::mix", "color::mix(color::named(\"teal\"), color::named(\"red\"), 50%)"},
    {"color::named", "color::named(letters)"},
    {"color::opacity", "color::opacity(color::named(\"teal\"))"},
    {"color::palette", "color::palette(\"sequential\", 10000000)"},
    {"color::readable_text", "color::readable_text(color::named(\"navy\"))"},
    {"color::red", "color::red(color::named(\"teal\"))"},
    {"color::rgb", "color::rgb(31, 119, 180)"},
    {"color::scale_column", "color::scale_column(t, \"d\", stops)"},
    {"color::with_alpha", "color::with_alpha(color::named(\"teal\"), 50%)"},
    // engineering.
    {"engineering::convert", "engineering::convert(1.5, \"km\", \"m\")"},
    {"engineering::from_base", "engineering::from_base(digits, 2)"},
    {"engineering::to_base", "engineering::to_base(9223372036854775807, 2, 10000000)"},
    // finance.
    {"finance::cumipmt", "finance::cumipmt(0.1215, 100000, 896001, 1, 100000)"},
    {"finance::cumprinc", "finance::cumprinc(0.1215, 9223372036854775807, 896001, 1, 9223372036854775807)"},
    {"finance::db", "finance::db(1000000, 1, 100000, 100000, 12)"},
    {"finance::ddb", "finance::ddb(1000000, 1, 100000, 100000)"},
    {"finance::effect", "finance::effect(0.1, 9223372036854775807)"},
    {"finance::fv", "finance::fv(-0.0000000001, 9223372036854775807, 1000)"},
    {"finance::ipmt", "finance::ipmt(0.0000000001, 9223372036854775806, 9223372036854775807, 1000)"},
    {"finance::irr", "finance::irr(flows, -0.9)"},
    {"finance::mirr", "finance::mirr(flows, 0.1, 0.12)"},
    {"finance::nominal", "finance::nominal(0.1, 9223372036854775807)"},
    {"finance::nper", "finance::nper(0.0000000001, 1000.0000001, 100000)"},
    {"finance::npv", "finance::npv(0.1, flows)"},
    {"finance::pmt", "finance::pmt(0.0000000001, 9223372036854775807, 1000)"},
    {"finance::ppmt", "finance::ppmt(0.0000000001, 9223372036854775806, 9223372036854775807, 1000)"},
    {"finance::pv", "finance::pv(-0.0000000001, 9223372036854775807, 1000)"},
    {"finance::rate", "finance::rate(9223372036854775807, 1000, 1000000)"},
    {"finance::sln", "finance::sln(1000000, 1, 100000)"},
    {"finance::syd", "finance::syd(1000000, 1, 100000, 50000)"},
    {"finance::xirr", "finance::xirr(flows, dates, -0.9)"},
    {"finance::xnpv", "finance::xnpv(0.1, flows, dates)"},
    // fx.
    {"fx::code", "fx::code(3 EUR)"},
    {"fx::convert", "fx::convert(10 USD, \"EUR\", rates)"},
    {"fx::rate", "fx::rate(\"EUR\", \"USD\", rates)"},
    // linalg.
    {"linalg::angle", "linalg::angle(decimals, other)"},
    {"linalg::col", "linalg::col(wide, 3)"},
    {"linalg::cross", "linalg::cross(array(1, 2, 3), array(4, 5, 6))"},
    {"linalg::determinant", "linalg::determinant(whole)"},
    {"linalg::distance", "linalg::distance(decimals, other)"},
    {"linalg::dot", "linalg::dot(decimals, other)"},
    {"linalg::flatten", "linalg::flatten(wide)"},
    {"linalg::identity", "linalg::identity(1000)"},
    {"linalg::inverse", "linalg::inverse(square)"},
    {"linalg::norm", "linalg::norm(decimals)"},
    {"linalg::normalize", "linalg::normalize(decimals)"},
    {"linalg::project", "linalg::project(decimals, other)"},
    {"linalg::rank", "linalg::rank(whole)"},
    {"linalg::reshape", "linalg::reshape(ints, 1000, thousandth)"},
    {"linalg::row", "linalg::row(wide, 3)"},
    {"linalg::solve", "linalg::solve(whole, column_vector)"},
    {"linalg::trace", "linalg::trace(whole)"},
    {"linalg::transpose", "linalg::transpose(wide)"},
    // math.
    {"math::acos", "math::acos(0.9999999999999999999999999999)"},
    {"math::acosh", "math::acosh(79228162514264337593543950335.0)"},
    {"math::allocate", "math::allocate(1000, ints)"},
    {"math::approximate", "math::approximate(0.1234567890123456789012345678, 9223372036854775807)"},
    {"math::asin", "math::asin(0.9999999999999999999999999999)"},
    {"math::asinh", "math::asinh(79228162514264337593543950335.0)"},
    {"math::atan", "math::atan(79228162514264337593543950335.0)"},
    {"math::atan2", "math::atan2(79228162514264337593543950335.0, 0.0000000000000000000000000001)"},
    {"math::atanh", "math::atanh(0.9999999999999999999999999999)"},
    {"math::cbrt", "math::cbrt(79228162514264337593543950335.0)"},
    {"math::clamp", "math::clamp(12.0, 0.0, 10.0)"},
    {"math::comb", "math::comb(9223372036854775807, 4611686018427387903)"},
    {"math::cos", "math::cos(79228162514264337593543950335.0)"},
    {"math::cosh", "math::cosh(66)"},
    {"math::degrees", "math::degrees(79228162514264337593543950335.0)"},
    {"math::divide", "math::divide(79228162514264337593543950335.0, 7, 28)"},
    {"math::erf", "math::erf(5.5)"},
    {"math::erfc", "math::erfc(-5.5)"},
    {"math::exp", "math::exp(66.5)"},
    {"math::floor", "math::floor(-79228162514264337593543950335.0)"},
    {"math::gamma", "math::gamma(28.5)"},
    {"math::gcd", "math::gcd(9223372036854775807, 9223372036854775806)"},
    {"math::isqrt", "math::isqrt(9223372036854775807)"},
    {"math::lcm", "math::lcm(3037000499, 3037000493)"},
    {"math::lerp", "math::lerp(10.0, 20.0, 0.25)"},
    {"math::lgamma", "math::lgamma(79228162514264337593543950335.0)"},
    {"math::ln", "math::ln(79228162514264337593543950335.0)"},
    {"math::log", "math::log(79228162514264337593543950335.0, 1.0000000000000000000000000001)"},
    {"math::log10", "math::log10(0.0000000000000000000000000001)"},
    {"math::log2", "math::log2(79228162514264337593543950335.0)"},
    {"math::parse_ratio", "math::parse_ratio(ratios)"},
    {"math::perm", "math::perm(9223372036854775807, 4611686018427387903)"},
    {"math::prod", "math::prod(decimals)"},
    {"math::radians", "math::radians(79228162514264337593543950335.0)"},
    {"math::ratio_text", "math::ratio_text(ints)"},
    {"math::round_to", "math::round_to(79228162514264337593543950335.0, 7)"},
    {"math::shares", "math::shares(ints)"},
    {"math::sign", "math::sign(-4.0)"},
    {"math::simplify_ratio", "math::simplify_ratio(ints)"},
    {"math::sin", "math::sin(79228162514264337593543950335.0)"},
    {"math::sinh", "math::sinh(66)"},
    {"math::sqrt", "math::sqrt(79228162514264337593543950335.0)"},
    {"math::tan", "math::tan(79228162514264337593543950335.0)"},
    {"math::tanh", "math::tanh(66)"},
    {"math::trunc", "math::trunc(-79228162514264337593543950335.0)"},
    // random.
    {"random::choose", "random::choose(ints)"},
    {"random::rand", "random::rand()"},
    {"random::rand_array", "random::rand_array(10000000)"},
    {"random::rand_matrix", "random::rand_matrix(1000, 10000)"},
    {"random::randint", "random::randint(1, 6)"},
    {"random::randint_array", "random::randint_array(10000000, 1, 6)"},
    {"random::randint_matrix", "random::randint_matrix(1000, 10000, 1, 6)"},
    {"random::sample", "random::sample(ints, len(ints))"},
    {"random::shuffle", "random::shuffle(ints)"},
    // regex.
    {"regex::find", "regex::find(letters, \"zz\")"},
    {"regex::find_all", "regex::find_all(letters, \"a\")"},
    {"regex::matches", "regex::matches(letters, \"z$\")"},
    {"regex::replace", "regex::replace(letters, \"a\", \"bc\")"},
    {"regex::split", "regex::split(commas, \",\")"},
    // shipping.
    {"shipping::category", "if(box is container, shipping::category(box), \"\")"},
    {"shipping::check_digit", "shipping::check_digit(\"MSCU123456\")"},
    {"shipping::container", "shipping::container(letters)"},
    {"shipping::is_valid", "shipping::is_valid(letters)"},
    {"shipping::owner", "if(box is container, shipping::owner(box), \"\")"},
    {"shipping::serial", "if(box is container, shipping::serial(box), \"\")"},
    {"shipping::teu", "shipping::teu(letters)"},
    // stats.
    {"stats::correl", "stats::correl(decimals, other)"},
    {"stats::covariance", "stats::covariance(decimals, other)"},
    {"stats::covariance_sample", "stats::covariance_sample(decimals, other)"},
    {"stats::forecast_linear", "stats::forecast_linear(5, decimals, other)"},
    {"stats::intercept", "stats::intercept(decimals, other)"},
    {"stats::large", "stats::large(decimals, half)"},
    {"stats::linest", "stats::linest(decimals, other)"},
    {"stats::margin_of_error", "stats::margin_of_error(decimals, 0.95)"},
    {"stats::mean", "stats::mean(decimals)"},
    {"stats::median", "stats::median(decimals)"},
    {"stats::mode", "stats::mode(decimals)"},
    {"stats::norm_dist", "stats::norm_dist(70, 60, 10, true)"},
    {"stats::norm_inv", "stats::norm_inv(0.0000000000000000000000000001, 100, 15)"},
    {"stats::norm_s_dist", "stats::norm_s_dist(-38, true)"},
    {"stats::norm_s_inv", "stats::norm_s_inv(0.0000000000000000000000000001)"},
    {"stats::percentile", "stats::percentile(decimals, 0.5)"},
    {"stats::quartile", "stats::quartile(decimals, 3)"},
    {"stats::rank", "stats::rank(7.5, decimals)"},
    {"stats::rsq", "stats::rsq(decimals, other)"},
    {"stats::slope", "stats::slope(decimals, other)"},
    {"stats::small", "stats::small(decimals, half)"},
    {"stats::stdev", "stats::stdev(decimals)"},
    {"stats::stdev_sample", "stats::stdev_sample(decimals)"},
    {"stats::t_dist", "stats::t_dist(2, 9223372036854775807, true)"},
    {"stats::t_inv", "stats::t_inv(0.0000000000000000000000000001, 1)"},
    {"stats::t_test", "stats::t_test(decimals, other, 2, 3)"},
    {"stats::variance", "stats::variance(decimals)"},
    {"stats::variance_sample", "stats::variance_sample(decimals)"},
    {"stats::zscore", "stats::zscore(7.5, decimals)"},
    // testing.
    {"testing::expect_blank", "testing::expect_blank(blank())"},
    {"testing::expect_equal", "testing::expect_equal(nested, nested)"},
    {"testing::expect_error", "testing::expect_error(ValueError, finance::irr(flows, -0.9))"},
    // text.
    {"text::after", "text::after(letters, \"zz\")"},
    {"text::before", "text::before(letters, \"zz\")"},
    {"text::clean", "text::clean(letters)"},
    {"text::encode_url", "text::encode_url(letters)"},
    {"text::index_of", "text::index_of(letters, \"zz\")"},
    {"text::is_email", "text::is_email(noise)"},
    {"text::is_url", "text::is_url(noise)"},
    {"text::repeat", "text::repeat(\"abcdefghij\", 1000000)"},
};

// The registry's callable names: every built-in, and every member of the
// standard modules imported under their own names.
std::set<std::string> registry_names(const Calculator& session) {
  // A set gives each name once and in a fixed order, so failures for lacking rows are listed the
  // same way on every run.
  std::set<std::string> names;
  for (const auto& [name, spec] : session.functions()) {
    // Entries that carry a shape are left out, so they need no row in the table, and a row for one
    // would be reported as unknown.
    if (spec->shape) continue;
    // The first "::" splits the name: in "math::sqrt" it is found at 4, and the part before it is
    // "math".
    const size_t colons = name.find("::");
    // The search for the separator is tested first, so the prefix is cut only from a name that has
    // one. The prefix is then compared with the list of standard modules, and a member imported
    // under some other alias would not be recognised.
    const bool member = colons != std::string::npos &&
                        std::find(stdlib::kModuleNames.begin(), stdlib::kModuleNames.end(),
                                  std::string_view(name).substr(0, colons)) != stdlib::kModuleNames.end();
    // Plain names are built-ins and go in as they are. A name with a prefix that is no standard
    // module is skipped.
    if (colons == std::string::npos || member) names.insert(name);
  }
  return names;
}

// Each of them ends within its budget's time and a second, however long it
// would take unstopped: a walk over its arguments with no poll in it fails
// here. The table names every one of them, so a built-in or member added
// later fails here until it has a call, and then if it does not keep the
// clock. Each call reaches its body: no call may fail its check.
TEST_F(LongWalks, EveryBuiltInAndModuleMemberEndsAtItsBudgetsTime) {
  // Taken from the live session and not from a list kept by hand, so new functions show up here by
  // themselves.
  const std::set<std::string> names = registry_names(*session_);
  std::set<std::string> called;
  for (const RegistryCall& row : kEveryCall) {
    // Collected in the first loop so that the opposite check below can ask which names have no
    // row. Rows are only recorded here and run later.
    called.insert(std::string(row.name));
    // Catches a row whose function was renamed or removed. The check lets the test go on, so one
    // run reports all the rows that are out of step.
    EXPECT_TRUE(names.count(std::string(row.name))) << "no such built-in or member: " << row.name;
  }
  // The other direction: together with the check above, it holds only when the table and the
  // registry name exactly the same functions.
  for (const std::string& name : names) EXPECT_TRUE(called.count(name)) << "no call in the table for " << name;
  // Runs every row, including those the checks above complained about, so that timing faults
  // appear in the same report.
  for (const RegistryCall& row : kEveryCall) {
    const auto started = thread_time();
    std::string result;
    {
      // A new budget for each row, so time used by one call is not charged to the next.
      RunBudget budget({UINT64_MAX, UINT64_MAX, kTime});
      result = outcome(row.call);
    }
    // Read before anything else happens, so that dropping the value below is not counted as part
    // of the call.
    const auto spent = thread_time() - started;
    // The value made is dropped before the next call is timed.
    outcome("0");
    // The outcome is not compared with the stop message, because quick calls such as pi() rightly
    // finish in time. Only the time used is limited for all rows.
    EXPECT_LT(spent, kTime + 1s) << row.call;
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // just when the text begins with that name. "TypeError: ..." therefore fails, while
    // "ValueError: ...", which a stop also gives, and "a value" pass. Without this check, a row
    // with a wrong argument would end at once and seem to keep its time.
    for (std::string_view check_error : {"TypeError", "NameError", "SyntaxError", "ImportError"})
      EXPECT_NE(result.rfind(check_error, 0), 0u) << row.call << ": " << result;
  }
}

// A stop asked from another thread, while a run with no budget is inside
// the call, ends it there: the call works on for less than a second of the
// processor once asked, however long the loaded machine then takes to give
// it that time.
TEST_F(LongWalks, AStopAskedDuringALongCallEndsIt) {
  // The three calls spend their time in different walks: hashing nested arrays, changing the case
  // of a long text, and grouping the rows of a table.
  for (std::string_view call : {"distinct(nested)", "upper(letters)", "groupby(t, \"w\", \"d\", \"sum\")"}) {
    // A new signal for each call, because the one before it has already been asked to stop. It is
    // declared ahead of the thread, as are the two results, since the thread refers to them and is
    // joined before they go out of scope.
    StopSignal signal;
    std::string result;
    std::chrono::nanoseconds ended{};
    std::thread worker([&] {
      // Ties the signal to what this thread evaluates, and has to be in place before the call
      // starts. No budget is made here, so the signal is the only thing the test sets up to end
      // the call.
      StopSignal::Scope scope(signal);
      // While the worker runs, the main thread leaves the session alone, so the two never use it
      // at once.
      result = outcome(call);
      // Taken on the worker's own clock as soon as the call returns. The main thread could not
      // read it later, since that clock goes away with the thread.
      ended = thread_time();
    });
    clockid_t worker_clock{};
    // Gives a clock that counts the worker's processor time and can be read from this thread. It
    // has to be fetched and used before the join, while the thread still exists.
    ASSERT_EQ(pthread_getcpuclockid(worker.native_handle(), &worker_clock), 0);
    // Gives the worker time to get into the call. The calls need many times this long, so they are
    // still running when the stop is asked.
    std::this_thread::sleep_for(kTime);
    // Read just before the request, so the time counted covers the whole reaction to it and cannot
    // come out too short.
    const std::chrono::nanoseconds asked = thread_time(worker_clock);
    signal.request();
    // The join also makes the worker's writes to result and ended visible here, so both may be
    // read afterwards without a lock.
    worker.join();
    // The message has no number of milliseconds, unlike the one for a budget that ran out, so a
    // match shows that the signal ended the call and not a time limit.
    EXPECT_EQ(result, "ValueError: The run was stopped.") << call;
    // Both readings come from the worker's processor clock and can be subtracted: asked at 5 ms
    // and ended at 12 ms would be 7 ms of further work. The time the worker spends waiting for a
    // processor is in neither of them.
    EXPECT_LT(ended - asked, 1s) << call;
  }
}

}  // namespace
}  // namespace zelk::eval
