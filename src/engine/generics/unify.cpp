// Matching a declared signature against actual types (unify), the
// capabilities of a type, what a type variable accepts, and the operators on
// type-variable operands.
#include <algorithm>

#include <fmt/format.h>

#include "engine/generics/generics.h"
#include "engine/operators/resolve.h"

namespace zelk::eval {

namespace {

// Walks a declared type and an actual type side by side and records in the caller's bindings what
// each type variable stands for. A bound type can then be tested by satisfies against what its
// variable declares, while generic_binary types an operator whose operand is still a variable.
// Both of these ask has_capability, so an operator is allowed on a variable under the same words
// that a concrete type is tested for. In unify and satisfies an empty optional means success and a
// string is the message to show. The bindings passed in are the state that carries over from one
// unify call to the next.
bool is_plain(const Type& t, std::string_view name) { return t.is_flat_named(name) && !t.error_set(); }

bool has_params(const Type& t) { return t.fields() && !t.fields()->empty(); }

// Records a variable as exact at most once. From then on its binding can no longer be widened from
// int to decimal.
void mark_exact(const std::string& name, TypeBindings& bindings) {
  if (std::find(bindings.exact.begin(), bindings.exact.end(), name) == bindings.exact.end())
    bindings.exact.push_back(name);
}

// `exact`: the variable stands inside a function type.
std::optional<std::string> unify_variable(const TypeVarReading& variable, const Type& actual, TypeBindings& bindings,
                                          bool exact) {
  // A union is refused before the lookup, so no variable is ever bound to one here, even on first
  // sight.
  if (actual.is_union())
    return fmt::format("{} can't be the union {}; narrow it first", variable.name, actual.to_string());
  auto it = bindings.find(variable.name);
  if (it == bindings.end()) {
    // The first type seen becomes the binding as it stands; later arguments are measured against
    // it.
    bindings.emplace(variable.name, actual);
    if (exact) mark_exact(variable.name, bindings);
    return std::nullopt;
  }
  const Type& bound = it->second;
  const bool fixed =
      std::find(bindings.exact.begin(), bindings.exact.end(), variable.name) != bindings.exact.end();
  if (bound.matches(actual)) {
    // A match inside a function type still tightens the variable. If T was bound to int by a value
    // and then meets a function of int, it becomes fixed, and a later decimal value fails instead
    // of widening T.
    if (exact) mark_exact(variable.name, bindings);
    return std::nullopt;
  }
  // int and decimal meet as decimal, whichever came first: an int value is
  // taken as a decimal. A function value is not: one that takes or gives
  // ints cannot stand where decimals go, nor make ints decimals.
  if (is_plain(bound, "decimal") && is_plain(actual, "int") && !exact) return std::nullopt;
  // Widening depends on how the variable was bound so far, not on where it stands now. With T
  // bound to int by a value, a function of decimal makes T decimal and marks it exact; with T
  // bound to int by a function, a decimal value falls through to the failure below.
  if (is_plain(bound, "int") && is_plain(actual, "decimal") && !fixed) {
    it->second = actual;
    if (exact) mark_exact(variable.name, bindings);
    return std::nullopt;
  }
  return fmt::format("{} and {} do not unify as {}", display(bound), display(actual), variable.name);
}

// Tries three cases in order: the declared type is itself a variable, it contains one somewhere
// inside, or it has none. Bindings made before a mismatch is found stay in place when a message is
// returned.
std::optional<std::string> unify_in(const Type& declared, const Type& actual, TypeBindings& bindings, bool exact) {
  if (auto variable = as_type_var(declared)) return unify_variable(*variable, actual, bindings, exact);
  if (mentions_type_var(declared)) {
    if (declared.is_table() && actual.is_table()) {
      // Each variable binds from the column of its name, wherever the table
      // has it; a table without the named columns does not fit.
      std::optional<std::string> failure;
      // The callback stops the pairing at the first column that doesn't unify and leaves the
      // reason in `failure`. A false result without a reason means the columns themselves didn't
      // pair, which ends in the general message at the bottom.
      if (values::pair_columns_by_name(declared, actual, true, [&](const values::TypeParam& w,
                                                                 const values::TypeParam& h) {
            failure = unify_in(w.type, h.type, bindings, exact);
            return !failure;
          }))
        return std::nullopt;
      if (failure) return failure;
    } else if (has_params(declared) && has_params(actual) && declared.name() == actual.name() &&
               declared.fields()->size() == actual.fields()->size()) {
      // Exactness is passed down and never dropped: a variable in a list inside a function's
      // parameter is as exact as the parameter itself.
      const bool inner_exact = exact || declared.name() == Type::kFunction;
      for (size_t i = 0; i < declared.fields()->size(); ++i) {
        if (auto failure = unify_in((*declared.fields())[i].type, (*actual.fields())[i].type, bindings, inner_exact))
          return failure;
      }
      return std::nullopt;
    }
    return fmt::format("expected {}, got {}", display(substitute(declared, {})), actual.to_string());
  }
  // Without type variables there is nothing to bind, so ordinary acceptance decides and the
  // bindings stay untouched.
  if (declared.accepts(actual)) return std::nullopt;
  return fmt::format("expected {}, got {}", declared.to_string(), actual.to_string());
}

// Whether a rule for `op` with `t` on both sides exists and gives `t`.
bool closed_under(std::string_view op, const Type& t) {
  // The result must be the same type, not merely some type, because generic_binary gives the
  // variable's own type as the result of +, - and *.
  auto rule = ops::resolve_binary(op, t, t);
  return rule && rule->result == t;
}

bool divides_by(const Type& t, std::string_view number) {
  auto rule = ops::resolve_binary("/", t, Type::flat(number));
  return rule && rule->result == t;
}

std::string missing(const std::string& variable, std::string_view op, std::string_view word) {
  return fmt::format("{0} doesn't support \"{1}\" here: declare it with 'where {0} supports {2}'.", variable, op,
                     word);
}

}  // namespace

std::optional<std::string> unify(const Type& declared, const Type& actual, TypeBindings& bindings) {
  return unify_in(declared, actual, bindings, false);
}

// Answers for a type variable from its declared `supports` list alone, and for a concrete type
// from the operator rules. A word that is not listed here is false for a concrete type.
bool has_capability(const Type& t, std::string_view word) {
  if (auto variable = as_type_var(t))
    return std::find(variable->supports.begin(), variable->supports.end(), word) != variable->supports.end();
  if (word == "add") return closed_under("+", t);
  if (word == "subtract") return closed_under("-", t);
  if (word == "multiply") return closed_under("*", t);
  if (word == "equal") {
    if (ops::resolve_binary("=", t, t)) return true;
    // A declared struct or enum without fields compares by identity.
    return !has_params(t) && !t.name().empty() && t.name().front() >= 'A' && t.name().front() <= 'Z';
  }
  if (word == "ordered") return ops::resolve_binary("<", t, t).has_value();
  // Both divisors are required because generic_binary lets a variable that supports divide be
  // divided by either an int or a decimal.
  if (word == "divide") return divides_by(t, "decimal") && divides_by(t, "int");
  return false;
}

bool accepts_source(const Type& target, const Type& source) {
  // A variable as target takes only the types it lists in `accepts`, and itself. The number
  // conversions below don't apply to it.
  if (auto variable = as_type_var(target)) return values::contains_type(variable->accepts, source) || source == target;
  if (source == target) return true;
  // Types with inner structure take nothing but an equal type, which the line above has already
  // let through.
  if (!target.is_flat()) return false;
  const std::string& name = target.name();
  if (is_plain(source, "int")) return name == "currency" || name == "decimal" || name == "tonnage" || name == "int";
  // The list lacks int: a whole number may become a decimal, but a decimal is not taken where an
  // int is needed.
  if (is_plain(source, "decimal")) return name == "currency" || name == "decimal" || name == "tonnage";
  return false;
}

std::optional<std::string> satisfies(const Type& variable, const Type& bound) {
  auto reading = as_type_var(variable);
  // A type that is not a variable declares no requirements, so there is nothing to fail.
  if (!reading) return std::nullopt;
  for (const std::string& word : reading->supports) {
    // The bound type may itself be a type variable, as when one generic calls another; its own
    // declared words must then cover the required one.
    if (!has_capability(bound, word))
      return fmt::format("{} doesn't support {} (required of {})", display(bound), word, reading->name);
  }
  for (const Type& accepted : reading->accepts) {
    if (!accepts_source(bound, accepted))
      return fmt::format("{} doesn't accept {} (required of {})", display(bound), accepted.to_string(),
                         reading->name);
  }
  return std::nullopt;
}

// Decides on `op` but quotes `written` in messages, so the user sees the operator as it was typed.
// The outcome is NotGeneric when neither side is a variable, a result type, or a message.
GenericOutcome generic_binary(std::string_view op, std::string_view written, const Type& left, const Type& right) {
  const bool left_variable = left.name() == Type::kTypeVar;
  if (!left_variable && right.name() != Type::kTypeVar) return NotGeneric{};
  const Type& v = left_variable ? left : right;
  const std::string name = display(v);
  auto requiring = [&](std::string_view word, Type result) -> GenericOutcome {
    if (!has_capability(v, word)) return missing(name, written, word);
    return result;
  };
  // Apart from division, both sides must be the same variable. T + int or T + U reaches the last
  // message even when T supports add.
  const bool same = left == right;
  if (op == "+" && same) return requiring("add", v);
  if (op == "-" && same) return requiring("subtract", v);
  if (op == "*" && same) return requiring("multiply", v);
  if ((op == "=" || op == "<>") && same) return requiring("equal", Type::flat("boolean"));
  if ((op == "<" || op == ">" || op == "<=" || op == ">=") && same) return requiring("ordered", Type::flat("boolean"));
  if (op == "/") {
    if (left_variable && (right.is_flat_named("int") || right.is_flat_named("decimal"))) return requiring("divide", v);
    // Reached for T / T and for 10 / T alike: the variable must be on the left and a plain number
    // on the right.
    return fmt::format("A generic {} can only be divided by a plain number (int or decimal), e.g. total / count.",
                       name);
  }
  return fmt::format("\"{}\" can't combine {} and {}.", written, display(left), display(right));
}

}  // namespace zelk::eval
