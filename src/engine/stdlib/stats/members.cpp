// The stats module's native members: their table in declaration order,
// their checks and their bodies. The bodies read their arguments, call a
// kernel and normalize what they return; the distribution members are
// worked out from the decimals themselves in double-double, the normal
// distribution's (norm_dist, norm_s_dist, norm_inv, norm_s_inv) in
// normal_cdf.h, Student's t (t_dist, t_inv, margin_of_error, t_test) in
// student_t.h.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/stdlib/stats/exact_kernels.h"
#include "engine/stdlib/stats/float_kernels.h"
#include "engine/stdlib/stats/normal_cdf.h"
#include "engine/stdlib/stats/numbers.h"
#include "engine/stdlib/stats/stats.h"
#include "engine/stdlib/stats/student_t.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::stats {

using special::DoubleDouble;
using values::ErrorCategory;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

// ---- checks ----------------------------------------------------------------

using math::is_number;

// Type names alone don't settle a match: a type that carries an error set or fields is turned away
// even when its name equals `name`, so "percent" and "boolean" match as plain flat types.
bool is_flat(const Type& type, std::string_view name) {
  return !type.error_set() && !type.fields() && type.name() == name;
}
// A percent argument is let through beside a number because decimal_of later reads it as its
// fraction, so 95% and 0.95 reach the bodies as the same decimal.
bool is_number_or_percent(const Type& type) { return is_number(type) || is_flat(type, "percent"); }
bool is_boolean(const Type& type) { return is_flat(type, "boolean"); }

// An empty list passes, as all_of finds nothing to object to; the argument count is a matter for
// the arity given in the table row, not for this check.
bool all_numbers(const Types& args) { return std::all_of(args.begin(), args.end(), is_number); }

// These combined checks index args without testing the size themselves beyond what seq1 and seq2
// do, so a row's arity must cover the highest index its check reads.
bool seq1_and_fraction(const Types& args) { return seq1(args) && is_number_or_percent(args[1]); }
bool seq1_and_int(const Types& args) { return seq1(args) && is_int(args[1]); }
// The two sequences start at index 1 here, after the scalar, which is why seq2, fixed to indexes 0
// and 1, can't be used.
bool number_and_seq2(const Types& args) { return is_number(args[0]) && is_numbers(args[1]) && is_numbers(args[2]); }
bool norm_dist_args(const Types& args) {
  return is_number(args[0]) && is_number(args[1]) && is_number(args[2]) && is_boolean(args[3]);
}
bool number_and_flag(const Types& args) { return is_number(args[0]) && is_boolean(args[1]); }
bool t_dist_args(const Types& args) { return is_number(args[0]) && is_number(args[1]) && is_boolean(args[2]); }
// Only the types are settled here. The ranges of tails and kind depend on run-time values and are
// checked in t_test_body.
bool t_test_args(const Types& args) { return seq2(args) && is_int(args[2]) && is_int(args[3]); }

// rank's order: a text literal "asc" or "desc", in any ASCII case.
bool is_order(std::string_view text, std::string_view word) {
  // Setting bit 0x20 turns an ASCII capital into its small letter, 'A' (0x41) into 'a' (0x61), and
  // leaves small letters as they are. `word` must therefore be written in small letters. The size
  // test comes first because std::equal walks `word` for the length of `text`.
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) { return (a | 0x20) == b; });
}

// The syntax node is inspected, not a type, so a variable or an expression that yields "asc" fails
// here even though its value would be the same.
bool order_literal(const syntax::Node& node) {
  const auto* literal = node.get<syntax::Node::Literal>();
  return literal && literal->value.is_text() &&
         (is_order(literal->value.as_text(), "asc") || is_order(literal->value.as_text(), "desc"));
}

std::optional<Type> rank_check(const Types& args, const syntax::Call& call) {
  // The literal is looked up by its position in the written call, so the call must itself hold
  // three arguments before its index 2 is read. With two arguments the order is left out and this
  // test is skipped.
  if (args.size() == 3 && (call.args.size() != 3 || !order_literal(*call.args[2]))) return std::nullopt;
  if (!is_number(args[0]) || !is_numbers(args[1])) return std::nullopt;
  // rank yields a position and so an int, unlike the table's other members, which yield decimals
  // or an array of them.
  return Type::flat("int");
}

// ---- bodies ----------------------------------------------------------------

using Args = std::vector<Value>;

// Normalizing here gives kernel results one form however many trailing zeros the arithmetic left.
// Results that go through shown() are normalized there instead.
Value number(const Decimal& d) { return Value::decimal(d.normalize()); }

// Being noreturn, it lets a body use a plain `if` as a guard and rely on the condition from the
// next line on.
[[noreturn]] void refuse(std::string message) { throw_error(ErrorCategory::Value, std::move(message)); }

// Ddof is what the divisor takes off the count: 0 for variance, 1 for variance_sample. For 1, 2,
// 3, 4 the squared deviations from 2.5 add up to 5, so variance is 5 / 4 = 1.25 and
// variance_sample 5 / 3. It is a template parameter so that both instances fit the table's plain
// function pointer.
template <int Ddof>
Value variance_body(std::string_view name, const Args& args) {
  return number(variance_over(numbers(args[0]), Ddof, name));
}
// `name` is passed on because stdev and stdev_sample share this body and the kernel's errors must
// tell which one was called.
template <int Ddof>
Value stdev_body(std::string_view name, const Args& args) {
  return number(stdev_over(numbers(args[0]), Ddof, name));
}

Value mode_body(std::string_view, const Args& args) { return number(mode(numbers(args[0]))); }

// p goes to the kernel as a fraction: 25% and 0.25 ask for the same percentile.
Value percentile_body(std::string_view name, const Args& args) {
  return number(percentile(numbers(args[0]), decimal_of(args[1]), name));
}

Value quartile_body(std::string_view name, const Args& args) {
  const int64_t q = args[1].as_int();
  // The range is tested on q itself, so the message speaks of quartiles and not of the fraction
  // derived from it.
  if (q < 0 || q > 4) refuse("stats::quartile's quartile must be 0 to 4.");
  // A quartile is the percentile at q / 4: q = 3 asks for 0.75. With q from 0 to 4 the quotient is
  // one of 0, 0.25, 0.5, 0.75 and 1, all exact decimals, and the divisor is never zero, so the
  // result can be dereferenced.
  return number(percentile(numbers(args[0]), *Decimal::from_i64(q).checked_div(Decimal::from_i64(4)), name));
}

// Largest picks the end the kernel counts from, which gives large and small one body. k is handed
// over unchecked, together with the name for the kernel's errors.
template <bool Largest>
Value kth_body(std::string_view name, const Args& args) {
  return number(kth(numbers(args[0]), args[1].as_int(), Largest, name));
}

Value rank_body(const Args& args) {
  // Ascending needs an explicit "asc"; a missing third argument and "desc" both give descending
  // order. The case-blind comparison is the one rank_check used, so "ASC" means the same in both
  // places.
  const bool ascending = args.size() == 3 && args[2].is_text() && is_order(args[2].as_text(), "asc");
  return Value::integer(rank(decimal_of(args[0]), numbers(args[1]), ascending));
}

Value correl_body(std::string_view name, const Args& args) {
  // pairs() must come before the kernel: it ensures equal lengths, blanks in the same rows and at
  // least two pairs, so that index i in both lists belongs to one row.
  const Pairs p = pairs(args[0], args[1], name);
  return number(correl(p.first, p.second));
}

// Ddof works as in variance_body: covariance divides by the number of pairs, covariance_sample by
// one less.
template <int Ddof>
Value covariance_body(std::string_view name, const Args& args) {
  const Pairs p = pairs(args[0], args[1], name);
  return number(covariance(p.first, p.second, Ddof));
}

Value rsq_body(std::string_view name, const Args& args) {
  const Pairs p = pairs(args[0], args[1], name);
  return number(rsq(p.first, p.second));
}

// The one place where slope, intercept, forecast_linear and linest fit their line. The ys come
// first, in the script's argument order and in the call to regression; swapping them would still
// run but fit x as a function of y.
Line line_of(const Value& ys, const Value& xs, std::string_view name) {
  const Pairs p = pairs(ys, xs, name);
  return regression(p.first, p.second, name);
}

Value slope_body(std::string_view name, const Args& args) { return number(line_of(args[0], args[1], name).slope); }

Value intercept_body(std::string_view name, const Args& args) {
  return number(line_of(args[0], args[1], name).intercept);
}

Value forecast_linear_body(std::string_view name, const Args& args) {
  // The scalar x comes first in the script's call, so the sequences sit at 1 and 2 here, not at 0
  // and 1 as in slope_body.
  return number(forecast(line_of(args[1], args[2], name), decimal_of(args[0])));
}

// The array holds the slope first, then the intercept, both from a single fit. Its element type is
// given as decimal to agree with the Result::DecimalArray of the table row.
Value linest_body(std::string_view name, const Args& args) {
  const Line line = line_of(args[0], args[1], name);
  return Value::array(values::Array::make({number(line.slope), number(line.intercept)}, Type::flat("decimal")));
}

Value norm_dist_body(std::string_view name, const Args& args) {
  const Decimal sd = decimal_of(args[2]);
  // Written as a negated `>`, which refuses zero as well as negatives. It must precede both calls
  // below, since the standard score divides by sd and the density divides by it once more.
  if (!(sd > Decimal::zero())) refuse("stats::norm_dist's standard deviation must be positive.");
  const Decimal x = decimal_of(args[0]);
  const Decimal mean = decimal_of(args[1]);
  // The flag chooses between the area up to x and the height at x. For x = 12, mean = 10, sd = 2
  // the score is 1 either way, and the density is then halved by sd.
  return args[3].as_bool() ? normal_cdf_value(name, x, mean, sd) : normal_density_value(name, x, mean, sd);
}

// p is compared as the decimal it is: 1 - 10^-28 is below 1, though no
// double is.
bool is_probability(const Decimal& p) { return p > Decimal::zero() && p < Decimal::one(); }

Value norm_inv_body(std::string_view name, const Args& args) {
  const Decimal p = decimal_of(args[0]);
  const Decimal sd = decimal_of(args[2]);
  // The open interval matters: at p = 0 or p = 1 the quantile would be infinite.
  if (!is_probability(p) || !(sd > Decimal::zero()))
    refuse("stats::norm_inv needs 0 < p < 1 and a positive standard deviation.");
  return normal_quantile_value(name, p, decimal_of(args[1]), sd);
}

// The standard normal is the general one with mean 0 and sd 1, so the same functions serve and
// norm_s_dist agrees with norm_dist called with those values. With sd fixed there is nothing to
// refuse.
Value norm_s_dist_body(std::string_view name, const Args& args) {
  const Decimal z = decimal_of(args[0]);
  return args[1].as_bool() ? normal_cdf_value(name, z, Decimal::zero(), Decimal::one())
                           : normal_density_value(name, z, Decimal::zero(), Decimal::one());
}

Value norm_s_inv_body(std::string_view name, const Args& args) {
  const Decimal p = decimal_of(args[0]);
  if (!is_probability(p)) refuse("stats::norm_s_inv needs 0 < p < 1.");
  return normal_quantile_value(name, p, Decimal::zero(), Decimal::one());
}

// Half the width of the confidence interval of the mean: t · s / √n, where s is the sample
// standard deviation and t the Student quantile at n - 1 degrees of freedom.
Value margin_of_error_body(std::string_view name, const Args& args) {
  const Decimal c = decimal_of(args[1]);
  if (!is_probability(c)) refuse("stats::margin_of_error's confidence must be between 0% and 100%, like 95%.");
  const Decimals values = numbers(args[0]);
  // Counted after blanks are dropped. A single value would leave n - 1 = 0, which is both the
  // divisor of the sample deviation and the degrees of freedom below.
  if (values.size() <= 1) refuse("stats::margin_of_error needs at least two values.");
  const DoubleDouble s = special::from_decimal(stdev_over(values, 1, name));
  const auto n = static_cast<int64_t>(values.size());
  // The upper quantile 1 - (1 - c)/2 = (1 + c)/2, exact but in the 28th
  // place of a c that has all 28.
  const Decimal half = *Decimal::from_mantissa_scale(5, 1);
  // Half of what the confidence leaves out lies in each tail, so the quantile is taken above 1/2
  // and comes out positive: c = 0.95 gives (1 + 0.95) · 0.5 = 0.975.
  const Decimal p = *(*Decimal::one().checked_add(c)).checked_mul(half);
  const DoubleDouble t = StudentT(Decimal::from_i64(n - 1)).quantile(p);
  // The product and quotient stay in double-double, and shown() rounds once at the end; rounding t
  // beforehand would add a second error.
  return shown(name, t * s / special::sqrt(DoubleDouble{static_cast<double>(n), 0}));
}

Value t_dist_body(std::string_view name, const Args& args) {
  const Decimal df = decimal_of(args[1]);
  // Degrees of freedom need not be whole: 2.5 is accepted, 0.5 is refused.
  if (!(df >= Decimal::one())) refuse("stats::t_dist needs at least 1 degree of freedom.");
  const StudentT distribution(df);
  const DoubleDouble t = special::from_decimal(decimal_of(args[0]));
  return shown(name, args[2].as_bool() ? distribution.cdf(t) : distribution.density(t));
}

// p and df stay decimals up to the quantile, which takes 1 - p and 1/2 - p from the decimal itself
// to keep the digits of a p near 1 or 1/2.
Value t_inv_body(std::string_view name, const Args& args) {
  const Decimal p = decimal_of(args[0]);
  const Decimal df = decimal_of(args[1]);
  if (!is_probability(p) || !(df >= Decimal::one()))
    refuse("stats::t_inv needs 0 < p < 1 and at least 1 degree of freedom.");
  return shown(name, StudentT(df).quantile(p));
}

// The body goes from ranges to sample sizes, then to the statistic, and last to the tail
// probability. The order counts: t_statistic divides by each size less one and, for kind 1, reads
// both samples by the same index.
Value t_test_body(std::string_view name, const Args& args) {
  const int64_t tails = args[2].as_int();
  const int64_t kind = args[3].as_int();
  if ((tails != 1 && tails != 2) || kind < 1 || kind > 3)
    refuse(
        "stats::t_test's tails must be 1 or 2, and its kind 1 (paired), 2 (equal variance) or 3 (unequal "
        "variance).");
  const Decimals a = numbers(args[0]);
  const Decimals b = numbers(args[1]);
  if (a.size() < 2 || b.size() < 2) refuse("stats::t_test needs at least 2 values in each sample.");
  // Only the paired test matches values by row. Kinds 2 and 3 treat the samples as independent, so
  // their lengths may differ and blanks may stand anywhere.
  if (kind == 1) {
    if (a.size() != b.size()) refuse("stats::t_test's paired test needs samples of the same length.");
    require_aligned_blanks(args[0], args[1], name);
  }
  // The cast to int can't lose anything, as kind is already known to be 1, 2 or 3.
  const TStatistic s = t_statistic(a, b, static_cast<int>(kind));
  // Samples that do not vary give no finite statistic: 0 / 0 has no
  // probability, a difference over no spread lies beyond every quantile.
  if (std::isnan(s.t.hi) || std::isnan(s.df.hi)) refuse(fmt::format("stats::{} has no finite result here.", name));
  // An empty DoubleDouble is zero: nothing lies beyond an infinite statistic, so the probability
  // is shown as 0. Without this exit the infinity would go into the distribution's arithmetic.
  if (std::isinf(s.t.hi)) return shown(name, {});
  // StudentT is built from a decimal, while kind 3 works its degrees of freedom out in
  // double-double, often with a fraction. For 1, 2, 3 against 4, 5, 6 each variance over its count
  // is 1/3, which gives (2/3)² / (1/9) = 4.
  const std::optional<Decimal> df = special::to_decimal(s.df);
  if (!df) refuse(fmt::format("stats::{} has no finite result here.", name));
  // tails() takes a distance from zero, so the sign is dropped first. A one-tailed result is thus
  // the tail on the side where the statistic lies.
  const DoubleDouble beyond = StudentT(*df).tails(s.t.hi < 0 ? -s.t : s.t);
  // `beyond` covers both tails together: two tails multiply it by 1, one tail by 0.5.
  return shown(name, beyond * (static_cast<double>(tails) * 0.5));
}

// ---- the table ---------------------------------------------------------------

using Predicate = bool (*)(const Types&);
using Body = Value (*)(std::string_view name, const Args& args);
// A small tag in place of a Type, which keeps the rows constexpr; result_type turns it into the
// Type when members() runs.
enum class Result { Decimal, DecimalArray };

Type result_type(Result result) {
  return result == Result::DecimalArray ? Type::array_of(Type::flat("decimal")) : Type::flat("decimal");
}

// A member whose spec carries its bare name and whose check is a rule over
// the argument types alone.
ModuleMember member(std::string_view name, size_t arity, std::string_view signature, Predicate check, Type result,
                    Body body) {
  // The arity is passed twice, as the lowest and the highest count, so members made here have no
  // optional arguments; rank, with 2 to 3, calls checked_member itself.
  return checked_member(
      "stats", name, SpecName::Bare, arity, arity, signature,
      [check, result = std::move(result)](const Types& args) {
        return check(args) ? std::optional(result) : std::nullopt;
      },
      [name = std::string(name), body](std::vector<Value>& args) { return body(name, args); });
}

// large and small: the k-th value from the top or from the bottom.
ModuleMember large_small(std::string_view name, bool largest) {
  // Both branches name a separate instance of kth_body, since the run-time flag can't travel in a
  // plain function pointer.
  return member(name, 2, "(values: array of numbers, k: int)", seq1_and_int, Type::flat("decimal"),
                largest ? kth_body<true> : kth_body<false>);
}

// rank, whose third argument may only be written as a literal order.
ModuleMember rank_member() {
  // rank_check has to see the call's syntax as well as the types, which a Predicate can't, so this
  // member bypasses member().
  return checked_member("stats", "rank", SpecName::Bare, 2, 3,
                        "(x: number, values: array of numbers[, \"desc\" | \"asc\"])", rank_check,
                        [](std::vector<Value>& args) { return rank_body(args); });
}

// The views and pointers here own nothing; they refer to literals and functions that last as long
// as the program.
struct Row {
  std::string_view name;
  size_t arity;
  std::string_view signature;
  Predicate check;
  Body body;
  Result result = Result::Decimal;
  // A member with a check of its own: the row's builder makes it, and the
  // fields above are for reading only.
  ModuleMember (*build)() = nullptr;
};

// Row::build takes no arguments, so these wrappers fix the name and the direction.
ModuleMember large_member() { return large_small("large", true); }
ModuleMember small_member() { return large_small("small", false); }

constexpr std::string_view kValues = "(values: array of numbers)";
constexpr std::string_view kAB = "(a: array of numbers, b: array of numbers)";
constexpr std::string_view kYsXs = "(ys: array of numbers, xs: array of numbers)";

// Row order is the declaration order that members() returns. In a row without a builder, arity,
// check and body must agree, because the check and the body index the arguments directly.
constexpr Row kRows[] = {
    {"variance", 1, kValues, seq1, variance_body<0>},
    {"stdev", 1, kValues, seq1, stdev_body<0>},
    {"variance_sample", 1, kValues, seq1, variance_body<1>},
    {"stdev_sample", 1, kValues, seq1, stdev_body<1>},
    {"mode", 1, kValues, seq1, mode_body},
    {"percentile", 2, "(values: array of numbers, p: decimal or percent)", seq1_and_fraction, percentile_body},
    {"quartile", 2, "(values: array of numbers, q: int 0 to 4)", seq1_and_int, quartile_body},
    {"large", 2, {}, nullptr, nullptr, Result::Decimal, large_member},
    {"small", 2, {}, nullptr, nullptr, Result::Decimal, small_member},
    {"rank", 3, {}, nullptr, nullptr, Result::Decimal, rank_member},
    {"correl", 2, kAB, seq2, correl_body},
    {"covariance", 2, kAB, seq2, covariance_body<0>},
    {"covariance_sample", 2, kAB, seq2, covariance_body<1>},
    {"slope", 2, kYsXs, seq2, slope_body},
    {"intercept", 2, kYsXs, seq2, intercept_body},
    {"rsq", 2, kYsXs, seq2, rsq_body},
    {"forecast_linear", 3, "(x: number, ys: array of numbers, xs: array of numbers)", number_and_seq2,
     forecast_linear_body},
    {"linest", 2, kYsXs, seq2, linest_body, Result::DecimalArray},
    {"norm_dist", 4, "(x: number, mean: number, sd: number, cumulative: boolean)", norm_dist_args, norm_dist_body},
    {"norm_inv", 3, "(p: number, mean: number, sd: number)", all_numbers, norm_inv_body},
    {"norm_s_dist", 2, "(z: number, cumulative: boolean)", number_and_flag, norm_s_dist_body},
    {"norm_s_inv", 1, "(p: number)", all_numbers, norm_s_inv_body},
    {"margin_of_error", 2, "(values: array of numbers, confidence: percent or number)", seq1_and_fraction,
     margin_of_error_body},
    {"t_dist", 3, "(t: number, df: number, cumulative: boolean)", t_dist_args, t_dist_body},
    {"t_inv", 2, "(p: number, df: number)", all_numbers, t_inv_body},
    {"t_test", 4, "(a: array of numbers, b: array of numbers, tails: int 1 or 2, kind: int 1 to 3)", t_test_args,
     t_test_body},
};

}  // namespace

Members members() {
  Members list;
  list.reserve(std::size(kRows));
  // A builder takes precedence over the other fields. The rows that have one hold a null check and
  // body, so sending them through member() would store pointers that fail when called.
  for (const Row& row : kRows)
    list.push_back(row.build
                       ? row.build()
                       : member(row.name, row.arity, row.signature, row.check, result_type(row.result), row.body));
  return list;
}

}  // namespace zelk::stdlib::stats
