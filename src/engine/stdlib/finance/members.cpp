// The finance module's member table: name, argument counts, signature text,
// type check and body of each of the twenty members, in declaration order.
// Every member is typed decimal; its check only says yes or no.
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/math/numbers.h"

namespace zelk::stdlib::finance {

using values::Type;
using values::Value;

namespace {

using Types = std::vector<Type>;
using Check = bool (*)(const Types&);
using Body = Value (*)(Args);

// Indexes without a bounds test, so i must lie below the row's min_args or be guarded by
// optional_at.
bool number(const Types& args, size_t i) { return math::is_number(args[i]); }
// An array or column of numbers.
bool number_list(const Types& args, size_t i) {
  // When element_of yields no type, the && below stops before the dereference and the answer is
  // no.
  const std::optional<Type> element = element_of(args[i]);
  return element && math::is_number(*element);
}
// numbers takes a span; this wrapper has the exact parameter type that Check needs to be stored as
// a function pointer.
bool all_numbers(const Types& args) { return numbers(args); }
// An optional trailing argument: absent, or passing `test`.
bool optional_at(const Types& args, size_t i, bool (*test)(const Types&, size_t)) {
  // The size test comes first, so args[i] is not read when the argument is absent: irr with one
  // argument has size 1 <= 1 and passes without calling test.
  return args.size() <= i || test(args, i);
}
bool int_at(const Types& args, size_t i) { return is_int(args[i]); }

bool npv_check(const Types& a) { return number(a, 0) && number_list(a, 1); }
bool nper_second_check(const Types& a) { return numbers(a) && is_int(a[1]); }
bool per_nper_check(const Types& a) { return numbers(a) && is_int(a[1]) && is_int(a[2]); }
// Position 2, the principal, may be any number; nper, start and end must be ints.
bool cumulative_check(const Types& a) { return numbers(a) && is_int(a[1]) && is_int(a[3]) && is_int(a[4]); }
// numbers runs over the whole list, so an optional guess is covered without optional_at.
bool rate_check(const Types& a) { return numbers(a) && is_int(a[0]); }
bool irr_check(const Types& a) { return number_list(a, 0) && optional_at(a, 1, number); }
// Sees only types: that there is one date per flow is tested when the body runs, in
// year_fractions.
bool xnpv_check(const Types& a) { return number(a, 0) && number_list(a, 1) && is_dates(a[2]); }
bool xirr_check(const Types& a) { return number_list(a, 0) && is_dates(a[1]) && optional_at(a, 2, number); }
bool mirr_check(const Types& a) { return number_list(a, 0) && number(a, 1) && number(a, 2); }
bool per_year_check(const Types& a) { return number(a, 0) && is_int(a[1]); }
// Positions 2 and 3 lie below db's min_args of 4 and are read directly; months, at 4, may be
// absent and needs the guard.
bool db_check(const Types& a) {
  return numbers(a) && is_int(a[2]) && is_int(a[3]) && optional_at(a, 4, int_at);
}

struct Row {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  std::string_view signature;
  Check check;
  Body body;
};

// min_args and max_args differ only where the signature has a bracketed argument, as in irr's 1
// and 2. The checks read positions below min_args unguarded, so lowering that number means
// guarding the position with optional_at.
constexpr Row kRows[] = {
    {"npv", 2, 2, "(rate, cashflows: array of numbers)", npv_check, npv},
    {"fv", 3, 3, "(rate, nper: int, pv)", nper_second_check, fv},
    {"pv", 3, 3, "(rate, nper: int, fv)", nper_second_check, pv},
    {"pmt", 3, 3, "(rate, nper: int, principal)", nper_second_check, pmt},
    {"ipmt", 4, 4, "(rate, per: int, nper: int, principal)", per_nper_check, ipmt},
    {"ppmt", 4, 4, "(rate, per: int, nper: int, principal)", per_nper_check, ppmt},
    {"cumipmt", 5, 5, "(rate, nper: int, principal, start: int, end: int)", cumulative_check, cumipmt},
    {"cumprinc", 5, 5, "(rate, nper: int, principal, start: int, end: int)", cumulative_check, cumprinc},
    {"nper", 3, 3, "(rate, payment, principal)", all_numbers, nper},
    {"rate", 3, 4, "(nper: int, payment, principal[, guess])", rate_check, rate},
    {"irr", 1, 2, "(cashflows: array of numbers[, guess])", irr_check, irr},
    {"xnpv", 3, 3, "(rate, cashflows: array of numbers, dates: array of dates)", xnpv_check, xnpv},
    {"xirr", 2, 3, "(cashflows: array of numbers, dates: array of dates[, guess])", xirr_check, xirr},
    {"mirr", 3, 3, "(cashflows: array of numbers, finance_rate, reinvest_rate)", mirr_check, mirr},
    {"effect", 2, 2, "(nominal_rate, periods_per_year: int)", per_year_check, effect},
    {"nominal", 2, 2, "(effective_rate, periods_per_year: int)", per_year_check, nominal},
    {"sln", 3, 3, "(cost, salvage, life)", all_numbers, sln},
    {"syd", 4, 4, "(cost, salvage, life, per)", all_numbers, syd},
    {"ddb", 4, 5, "(cost, salvage, life, per[, factor])", all_numbers, ddb},
    {"db", 4, 5, "(cost, salvage, life: int, per: int[, months: int])", db_check, db},
};

}  // namespace

Members members() {
  Members list;
  list.reserve(std::size(kRows));
  for (const Row& row : kRows) {
    // Copies just the function pointer, so the closure holds no reference to row. It turns the yes
    // or no into an optional type: none for a refusal, decimal for a match.
    auto check = [test = row.check](const Types& args) -> std::optional<Type> {
      if (!test(args)) return std::nullopt;
      return Type::flat("decimal");
    };
    list.push_back(checked_member("finance", row.name, SpecName::Bare, row.min_args, row.max_args, row.signature,
                                  check, row.body));
  }
  return list;
}

}  // namespace zelk::stdlib::finance
