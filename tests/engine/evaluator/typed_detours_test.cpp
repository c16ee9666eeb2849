// Values sent through a typed detour (a generic identity, a typed parameter,
// a declared return, a struct field, a closure made in a generic, a
// module's generic, generic table parameters naming a table's columns in
// another order) print what the same program prints without the detour,
// or are refused at check: where the check decides a type, the run keeps
// it. The programs are drawn from a fixed seed, so a failure names a program
// that fails the same way again.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;

// splitmix64: the same draws on every machine and standard library.
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  int between(int low, int high) { return low + static_cast<int>(below(static_cast<size_t>(high - low + 1))); }
  bool chance() { return next() & 1; }

 private:
  uint64_t state_;
};

// What every program declares: helpers that make optional and error values,
// and the generic functions the detours go through.
constexpr const char* kPrelude = R"(fn opt(n: int) -> int? = if n > 0 then n else blank()
fn may(n: int) -> int | error = if n > 0 then n else error("none")
fn id(v: T) -> T for any T = v
fn widen(v: T, w: T) -> T for any T = v
fn widen_all(v: array{T}, w: T) -> array{T} for any T = v
fn widen_column(v: column{T}, w: T) -> column{T} for any T = v
fn widen_table(v: table{a: T, b: T}, w: T) -> table{a: T, b: T} for any T = v
fn widen_matrix(v: matrix{T}, w: T) -> matrix{T} for any T = v
fn later(v: T) -> (int) -> T for any T = |n: int| v
fn later_all(v: array{T}, w: T) -> (int) -> array{T} for any T = |n: int| extend(map(v, |e| e), w)
fn add(xs: array{T}, x: T) -> array{T} for any T = extend(xs, x)
fn ap(f: (T) -> T, x: T) -> T for any T = f(x)
fn parity(n: int) -> int = n % 2
fn halve(x: decimal) -> decimal = x / 2
import "lib/detours" as m
)";

class DetourModules final : public ModuleSource {
 public:
  ModuleLoad load(std::string_view name) const override {
    if (name != "lib/detours") return ModuleLoad::missing();
    return ModuleLoad::found(
        "fn mid(v: T) -> T for any T = v\n"
        "fn mwiden_all(v: array{T}, w: T) -> array{T} for any T = v\n");
  }
};

// One drawn value of a kind, written in the ways the detours need.
struct Drawn {
  std::string type;       // its declared type
  std::string canonical;  // an expression of exactly that type
  // The same value as another expression the declared type takes: a
  // table's columns in another order, a narrower type. Empty: none.
  std::string other;
  // The same value made by a generic function binding its type variable
  // wider than the argument holding it (ints bound as decimals); empty:
  // none. `module_widened`: the same through a module's generic.
  std::string widened;
  std::string module_widened;
  // Observations of a value of the type, "X" standing for it.
  std::vector<std::string> observations;
  // An array type: a closure detour maps over it, and `element` is a value
  // of its element type.
  bool array = false;
  std::string element;
  // A table type of two columns: their names in its order.
  std::vector<std::string> columns;

  Drawn(std::string type, std::string canonical, std::string other, std::string widened, std::string module_widened,
        std::vector<std::string> observations)
      : type(std::move(type)),
        canonical(std::move(canonical)),
        other(std::move(other)),
        widened(std::move(widened)),
        module_widened(std::move(module_widened)),
        observations(std::move(observations)) {}
};

std::string joined(const std::vector<std::string>& parts) { return fmt::format("{}", fmt::join(parts, ", ")); }

std::vector<int> ints(Draw& draw, int most, int low, int high) {
  std::vector<int> out(draw.below(static_cast<size_t>(most) + 1));
  for (int& n : out) n = draw.between(low, high);
  return out;
}

std::vector<std::string> each(const std::vector<int>& values, const std::function<std::string(int)>& write) {
  std::vector<std::string> out;
  for (int v : values) out.push_back(write(v));
  return out;
}

std::string int_text(int n) { return std::to_string(n); }
std::string decimal_text(int n) { return fmt::format("{}.0", n); }

// An array expression of these elements, an empty one typed by a filter
// that keeps nothing of an array of `sample`.
std::string array_of(const std::vector<std::string>& elements, const std::string& sample) {
  if (elements.empty()) return fmt::format("filter(array({}), false)", sample);
  return fmt::format("array({})", joined(elements));
}

// A table of two named columns, in the order given; no rows through a
// filter that keeps nothing.
std::string table_of(const std::string& a, const std::vector<std::string>& as, const std::string& b,
                     const std::vector<std::string>& bs, const std::string& a_sample, const std::string& b_sample) {
  if (as.empty())
    return fmt::format("filter(table(column(\"{}\", {}), column(\"{}\", {})), false)", a, a_sample, b, b_sample);
  return fmt::format("table(column(\"{}\", {}), column(\"{}\", {}))", a, joined(as), b, joined(bs));
}

// A column of a drawn table: its name, its cells, and one cell that types
// it when it has none.
struct DrawnColumn {
  std::string name;
  std::vector<std::string> cells;
  std::string sample;
};

// A drawn table of two columns in this order; the other expression has them
// in the other order.
Drawn two_column_table(std::string type, const DrawnColumn& a, const DrawnColumn& b, std::string widened,
                       std::vector<std::string> observations) {
  Drawn out{std::move(type),
            table_of(a.name, a.cells, b.name, b.cells, a.sample, b.sample),
            table_of(b.name, b.cells, a.name, a.cells, b.sample, a.sample),
            std::move(widened),
            "",
            std::move(observations)};
  out.columns = {a.name, b.name};
  return out;
}

using Kind = std::function<Drawn(Draw&)>;

std::vector<std::pair<std::string, Kind>> kinds() {
  return {
      {"int",
       [](Draw& d) {
         const std::string n = int_text(d.between(-50, 50));
         return Drawn{"int", n, n, "", "", {"X", "X * 2", "type_of(X)"}};
       }},
      {"decimal",
       [](Draw& d) {
         const int n = d.between(-50, 50);
         return Drawn{"decimal", decimal_text(n), decimal_text(n), fmt::format("widen({}, 0.5)", n), "",
                      {"X", "X * 2", "X is decimal", "type_of(X)"}};
       }},
      {"money",
       [](Draw& d) {
         const std::string n = fmt::format("{} EUR", d.between(1, 90));
         return Drawn{"currency", n, n, "", "", {"X", "X + X", "type_of(X)"}};
       }},
      {"optional",
       [](Draw& d) {
         const int n = d.between(0, 9);
         return Drawn{"int?", fmt::format("opt({})", n), n > 0 ? int_text(n) : "blank()", "", "",
                      {"X", "coalesce(X, -1)", "X is int", "type_of(X)"}};
       }},
      {"union",
       [](Draw& d) {
         const int n = d.between(0, 9);
         return Drawn{"int | error", fmt::format("may({})", n), n > 0 ? int_text(n) : "error(\"none\")", "", "",
                      {"X", "X catch -1", "X is error", "type_of(X)"}};
       }},
      {"int array",
       [](Draw& d) {
         const auto xs = each(ints(d, 3, -9, 9), int_text);
         const std::string e = int_text(d.between(-9, 9));
         const std::string a = array_of(xs, "1");
         Drawn out{"array{int}", a, a, "", "", {"X", "len(X)", "extend(X, " + e + ")", "type_of(X)"}};
         out.array = true;
         out.element = e;
         return out;
       }},
      {"decimal array",
       [](Draw& d) {
         const auto values = ints(d, 3, -9, 9);
         const std::string a = array_of(each(values, decimal_text), "1.5");
         const std::string i = array_of(each(values, int_text), "1");
         Drawn out{"array{decimal}",
                   a,
                   a,
                   fmt::format("widen_all({}, 0.5)", i),
                   fmt::format("m::mwiden_all({}, 0.5)", i),
                   {"X", "extend(X, 2.5)", "type_of(X)"}};
         out.array = true;
         out.element = "2.5";
         return out;
       }},
      {"optional array",
       [](Draw& d) {
         const auto xs = each(ints(d, 3, 0, 9), [](int n) { return fmt::format("opt({})", n); });
         const std::string a = array_of(xs, "opt(1)");
         Drawn out{"array{int?}", a, a, "", "", {"X", "extend(X, opt(0))", "type_of(X)"}};
         out.array = true;
         out.element = "opt(0)";
         return out;
       }},
      {"nested array",
       [](Draw& d) {
         std::vector<std::string> inner;
         for (size_t n = d.below(3); n > 0; --n) inner.push_back(array_of(each(ints(d, 2, 0, 9), int_text), "1"));
         const std::string a = inner.empty() ? "filter(array(array(1)), false)" : fmt::format("array({})", joined(inner));
         const std::string e = array_of(each(ints(d, 2, 0, 9), int_text), "1");
         Drawn out{"array{array{int}}", a, a, "", "", {"X", "len(X)", "extend(X, array(" + e + "))", "type_of(X)"}};
         out.array = true;
         out.element = e;
         return out;
       }},
      {"table",
       [](Draw& d) {
         const auto rows = ints(d, 3, 0, 99);
         std::vector<int> paid;
         for (size_t i = 0; i < rows.size(); ++i) paid.push_back(d.between(0, 99));
         const auto owed_texts = each(rows, int_text);
         const auto paid_texts = each(paid, int_text);
         const std::string v1 = int_text(d.between(100, 999));
         const std::string v2 = int_text(d.between(0, 9));
         return two_column_table("table{owed: int, paid: int}", {"owed", owed_texts, "1"}, {"paid", paid_texts, "2"}, "",
                                 {"X", fmt::format("append(X, {}, {})", v1, v2), "sum(X::owed)",
                                  "extend(X, \"left\", [owed] - [paid])", "type_of(X)"});
       }},
      {"text table",
       [](Draw& d) {
         const auto ns = ints(d, 3, 0, 99);
         const auto names = each(ns, [](int n) { return fmt::format("\"n{}\"", n); });
         const std::string name = fmt::format("\"m{}\"", d.between(0, 9));
         return two_column_table("table{name: text, n: int}", {"name", names, "\"a\""}, {"n", each(ns, int_text), "1"}, "",
                                 {"X", fmt::format("append(X, {}, 5)", name), "first(X::n)", "type_of(X)"});
       }},
      {"dated money table",
       [](Draw& d) {
         const auto days = ints(d, 3, 1, 28);
         std::vector<int> cents;
         for (size_t i = 0; i < days.size(); ++i) cents.push_back(d.between(1, 9999));
         const auto dates = each(days, [](int n) { return fmt::format("date(2024, 1, {})", n); });
         const auto amounts = each(cents, [](int n) { return fmt::format("{}.{:02} EUR", n / 100, n % 100); });
         const std::string day = fmt::format("date(2024, 3, {})", d.between(1, 28));
         return two_column_table("table{when: date, amount: currency}", {"when", dates, "date(2024, 1, 1)"},
                                 {"amount", amounts, "1.00 EUR"}, "",
                                 {"X", fmt::format("append(X, {}, 3.00 EUR)", day), "sum(X::amount)", "type_of(X)"});
       }},
      {"optional table",
       [](Draw& d) {
         const auto ns = ints(d, 3, 1, 9);
         const std::string canonical =
             ns.empty() ? "filter(table(column(\"a\", opt(1))), false)"
                        : fmt::format("table(column(\"a\", {}))", joined(each(ns, [](int n) {
                                        return fmt::format("opt({})", n);
                                      })));
         const std::string other = ns.empty() ? "filter(table(column(\"a\", 1)), false)"
                                              : fmt::format("table(column(\"a\", {}))", joined(each(ns, int_text)));
         return Drawn{"table{a: int?}", canonical, other, "", "",
                      {"X", "append(X, opt(0))", "setcell(X, 0, \"a\", opt(0))", "type_of(X)"}};
       }},
      {"union table",
       [](Draw& d) {
         const auto ns = ints(d, 3, 1, 9);
         const std::string canonical =
             ns.empty() ? "filter(table(column(\"a\", may(1))), false)"
                        : fmt::format("table(column(\"a\", {}))", joined(each(ns, [](int n) {
                                        return fmt::format("may({})", n);
                                      })));
         const std::string other = ns.empty() ? "filter(table(column(\"a\", 1)), false)"
                                              : fmt::format("table(column(\"a\", {}))", joined(each(ns, int_text)));
         return Drawn{"table{a: int | error}", canonical, other, "", "", {"X", "append(X, may(0))", "type_of(X)"}};
       }},
      {"decimal table",
       [](Draw& d) {
         const auto as = ints(d, 3, 0, 9);
         std::vector<int> bs;
         for (size_t i = 0; i < as.size(); ++i) bs.push_back(d.between(0, 9));
         return two_column_table(
             "table{a: decimal, b: decimal}", {"a", each(as, decimal_text), "1.5"}, {"b", each(bs, decimal_text), "1.5"},
             fmt::format("widen_table({}, 0.5)", table_of("a", each(as, int_text), "b", each(bs, int_text), "1", "1")),
             {"X", "append(X, 2.5, 1.5)", "extend(X, \"c\", [a] + [b])", "type_of(X)"});
       }},
      {"decimal column",
       [](Draw& d) {
         const auto as = ints(d, 3, 1, 9);
         const auto column = [&](const std::function<std::string(int)>& write) {
           return fmt::format("table(column(\"a\", {}))::a", as.empty() ? write(1) : joined(each(as, write)));
         };
         return Drawn{"column{decimal}",
                      column(decimal_text),
                      "",
                      fmt::format("widen_column({}, 0.5)", column(int_text)),
                      "",
                      {"first(X)", "sum(X)", "array(first(X), 0.5)", "type_of(first(X))"}};
       }},
      {"decimal matrix",
       [](Draw& d) {
         const int a = d.between(0, 9);
         const int b = d.between(0, 9);
         const auto matrix = [&](const std::function<std::string(int)>& write) {
           return fmt::format("matrix(array({}, {}), array({}, {}))", write(a), write(b), write(b), write(a));
         };
         return Drawn{"matrix{decimal}", matrix(decimal_text), "", fmt::format("widen_matrix({}, 0.5)", matrix(int_text)),
                      "", {"X", "type_of(X)"}};
       }},
  };
}

// A program: its declarations, then `let x = ...` with what it binds, then
// the observation of x.
struct Program {
  std::string declarations;
  std::string setup;
  std::string value;
  std::string observation;

  std::string text() const { return fmt::format("{}{}let x = {}\n{}\n", declarations, setup, value, observation); }
};

// The detours: each gives the program that sends the drawn value through
// it, or none where it does not apply to the kind. The program without it
// binds the canonical expression and makes the same observation, unless
// the detour says otherwise (`plain`).
struct Detoured {
  Program through;
  std::optional<Program> plain;
  // Whether the check may refuse the detour: not where its types take the
  // value as it is.
  bool refusable = true;

  Detoured(Program through, std::optional<Program> plain = std::nullopt)  // NOLINT: a program converts
      : through(std::move(through)), plain(std::move(plain)) {}
};
// `observed`: the type of the observation of the value without the detour.
using Detour = std::function<std::optional<Detoured>(const Drawn&, const std::string& observation,
                                                     const std::string& observed)>;

// A detour whose types take the value as it is: the check may not refuse it.
Detoured taken(Program through, std::optional<Program> plain = std::nullopt) {
  Detoured out(std::move(through), std::move(plain));
  out.refusable = false;
  return out;
}

// The observation of the variable `name`.
std::string observing(const std::string& observation, std::string_view name = "x") {
  std::string out;
  for (char c : observation) {
    if (c == 'X')
      out += name;
    else
      out += c;
  }
  return out;
}

std::vector<std::pair<std::string, Detour>> detours() {
  return {
      {"a typed parameter and a declared return",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.other.empty()) return std::nullopt;
         return Detoured{{fmt::format("fn pass(v: {0}) -> {0} = v\n", v.type), "", "pass(" + v.other + ")", observing(o)}};
       }},
      {"a typed parameter observed inside its function",
       [](const Drawn& v, const std::string& o, const std::string& observed) -> std::optional<Detoured> {
         if (v.other.empty()) return std::nullopt;
         return Detoured{{fmt::format("fn observe(v: {}) -> {} = {}\n", v.type, observed, observing(o, "v")), "",
                          "observe(" + v.other + ")", "x"}};
       }},
      {"a declared return",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.other.empty()) return std::nullopt;
         return Detoured{{fmt::format("fn make() -> {} = {}\n", v.type, v.other), "", "make()", observing(o)}};
       }},
      {"a struct field",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.other.empty()) return std::nullopt;
         return Detoured{{fmt::format("struct Box {{ v: {} }}\n", v.type), "", "Box { v: " + v.other + " }::v",
                          observing(o)}};
       }},
      {"a generic identity",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         return Detoured{{"", "", "id(" + v.canonical + ")", observing(o)}};
       }},
      {"a generic binding its type variable wider",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.widened.empty()) return std::nullopt;
         return Detoured{{"", "", v.widened, observing(o)}};
       }},
      // Over an array, the closure adds an element to a copy it maps.
      {"a closure made in a generic",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (!v.array) return Detoured{{"", fmt::format("let held = later({})\n", v.canonical), "held(0)", observing(o)}};
         return Detoured{{"", fmt::format("let held = later_all({}, {})\n", v.canonical, v.element), "held(0)", observing(o)},
                         Program{"", "", fmt::format("extend({}, array({}))", v.canonical, v.element), observing(o)}};
       }},
      {"a module's generic",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         return Detoured{{"", "", v.module_widened.empty() ? "m::mid(" + v.canonical + ")" : v.module_widened,
                          observing(o)}};
       }},
      // The check types the added value as one element of the array; so
      // does the run, whatever the element type binds to.
      {"a generic adding one element",
       [](const Drawn& v, const std::string&, const std::string&) -> std::optional<Detoured> {
         if (!v.array) return std::nullopt;
         return Detoured{{"", "", v.canonical, "add(x, " + v.element + ")"},
                         Program{"", "", v.canonical, "extend(x, array(" + v.element + "))"}};
       }},
      // The generics below name a two-column table's columns in the other
      // order than the table has them: each type variable binds from the
      // column of its name, and the check takes every such program.
      {"a generic table parameter naming the columns in another order",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.columns.empty()) return std::nullopt;
         return taken({fmt::format("fn reordered(v: table{{{1}: B, {0}: A}}) -> table{{{0}: A, {1}: B}} for any A, B = v\n",
                                   v.columns[0], v.columns[1]),
                       "", "reordered(" + v.canonical + ")", observing(o)});
       }},
      {"two generics naming one table's columns in different orders",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.columns.empty()) return std::nullopt;
         return taken(
             {fmt::format("fn inner(v: table{{{1}: B, {0}: A}}) -> table{{{0}: A, {1}: B}} for any A, B = v\n"
                          "fn outer(v: table{{{0}: A, {1}: B}}) -> table{{{0}: A, {1}: B}} for any A, B = inner(v)\n",
                          v.columns[0], v.columns[1]),
              "", "outer(" + v.other + ")", observing(o)});
       }},
      {"a function value over a table of the columns in another order",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.columns.empty()) return std::nullopt;
         return taken({fmt::format("fn take(v: {2}) -> {2} = v\n"
                                   "fn apply_table(f: (table{{{1}: B, {0}: A}}) -> table{{{0}: A, {1}: B}}, "
                                   "v: table{{{0}: A, {1}: B}}) -> table{{{0}: A, {1}: B}} for any A, B = f(v)\n",
                                   v.columns[0], v.columns[1], v.type),
                       "", fmt::format("apply_table(take, {})", v.canonical), observing(o)});
       }},
      // An open schema binds its variable from the one column it names;
      // that column is observed against the same column picked directly.
      {"an open schema",
       [](const Drawn& v, const std::string& o, const std::string&) -> std::optional<Detoured> {
         if (v.columns.empty() || (o != "X" && o != "type_of(X)")) return std::nullopt;
         const std::string& b = v.columns[1];
         return taken(
             {fmt::format("fn pick(v: table{{{0}: B, ..}}) -> table{{{0}: B}} for any B = select(v, \"{0}\")\n", b), "",
              "pick(" + v.other + ")", observing(o)},
             Program{"", "", fmt::format("select({}, \"{}\")", v.canonical, b), observing(o)});
       }},
  };
}

// What a program gives: "refused: " and the check's headline, or the
// display text of its value, or "failed: " and the run's headline.
std::string outcome(const Calculator& prepared, const std::string& text) {
  Calculator session = prepared;
  try {
    (void)session.check(text);
  } catch (const ExpressionError& e) {
    return "refused: " + e.headline();
  }
  try {
    return values::format_result(session.eval(text).value);
  } catch (const ExpressionError& e) {
    return "failed: " + e.headline();
  }
}

bool refused(const std::string& outcome) { return outcome.starts_with("refused: "); }

// A session that declared the prelude.
Calculator prepared() {
  Calculator session = Calculator::with_functions(default_functions()).with_modules(std::make_shared<DetourModules>());
  session.eval(kPrelude);
  return session;
}

TEST(TypedDetours, AValuePrintsThroughADetourWhatItPrintsWithout) {
  const Calculator session = prepared();
  Draw draw(0x5eed87);
  std::map<std::string, int> taken;  // detours that ran, by name
  for (const auto& [kind_name, kind] : kinds()) {
    for (const auto& [detour_name, detour] : detours()) {
      const size_t observations = kind(draw).observations.size();
      for (size_t o = 0; o < observations; ++o) {
        const Drawn value = kind(draw);
        const std::string& observation = value.observations[o];
        const Program observed{"", "", value.canonical, observing(observation)};
        const std::optional<Detoured> detoured = detour(value, observation, session.check(observed.text()).to_string());
        if (!detoured) continue;
        const Program plain = detoured->plain.value_or(observed);
        const std::string expected = outcome(session, plain.text());
        ASSERT_FALSE(refused(expected)) << "the plain program of " << kind_name << " is refused: " << expected
                                        << "\n" << plain.text();
        const std::string got = outcome(session, detoured->through.text());
        if (refused(got)) {
          EXPECT_TRUE(detoured->refusable) << kind_name << " through " << detour_name << " is " << got << ":\n"
                                           << detoured->through.text();
          continue;
        }
        ++taken[detour_name];
        EXPECT_EQ(got, expected) << kind_name << " through " << detour_name << ":\n" << detoured->through.text();
      }
    }
  }
  // Refusals may not stand in for runs: each detour carried values through.
  for (const auto& [detour_name, detour] : detours()) EXPECT_GT(taken[detour_name], 2) << detour_name;
}

// A function value passed where a type variable binds its parameter runs as
// a direct call of it would, the argument taken as the function's own
// parameter type takes it (an int as a decimal), or is refused as that call
// is: a function value never widens.
TEST(TypedDetours, AFunctionValueTakesOnlyWhatADirectCallTakes) {
  const Calculator session = prepared();
  Draw draw(0xf00d87);
  for (const bool decimal_function : {false, true}) {
    for (int round = 0; round < 6; ++round) {
      const int n = draw.between(-9, 9);
      const bool int_argument = draw.chance();
      const std::string argument = int_argument ? int_text(n) : fmt::format("{}.5", n);
      const char* function = decimal_function ? "halve" : "parity";
      const std::string taken = decimal_function && int_argument ? decimal_text(n) : argument;
      const std::string direct = fmt::format("{}({})\n", function, taken);
      const std::string detour = fmt::format("ap({}, {})\n", function, argument);
      const std::string expected = outcome(session, direct);
      const std::string got = outcome(session, detour);
      if (refused(expected))
        EXPECT_TRUE(refused(got)) << detour << "gives " << got;
      else
        EXPECT_EQ(got, expected) << detour;
    }
  }
}

}  // namespace
}  // namespace zelk::eval
