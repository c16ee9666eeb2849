// Calculator: the engine session through which the workspace checks and runs
// script text. It keeps what its successful runs bound (variables, declared
// functions and types, imports, and how each variable was bound) and adds
// three rules on top of a plain run, checked by a static pre-pass before
// every run and every check: a variable bound without `mut` cannot be bound
// again, a constant cannot be redeclared nor a variable become one, and a
// variable bound again keeps its type unless the new value is a cast.
// Importing a module again in a later run replaces what an earlier run
// imported from it, so running a script twice gives the same answer twice.
//
// A run changes the session only when it succeeds; a check never does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/evaluator/run_pass.h"
#include "engine/namespaces/module_source.h"

namespace zelk::eval {

class Calculator {
 public:
  // A session over the function table (taken over): no variables, no let
  // kinds, no module source.
  static Calculator with_functions(FunctionTable functions);
  // The same session reading project modules from `modules`.
  Calculator with_modules(std::shared_ptr<const ModuleSource> modules) &&;

  // Binds the name without any rule (no name or type check, no let kind).
  void set(std::string name, Value value);

  // Runs the text; on success the session takes over the run's bindings and
  // binds "_" to the result (or removes it after a let, a declaration or a
  // blank result).
  Evaluated eval(std::string_view text);
  // The static type of the text's result, without running it. Nothing has
  // run yet, so what it evaluates (constants, constant parts) runs under a
  // budget, and loads learn their files' columns from a first part
  // (CheckAhead).
  Type check(std::string_view text) const;
  // The pre-pass of eval and check: throws the first broken session rule.
  void check_mutability(std::string_view text) const;
  // The member names of the module an import of `module` reads (the
  // listing of a sidebar or completion), declared as a check declares it:
  // it evaluates nothing but what its constants need, and under a budget a
  // constant it can't work out is known by its expression's type, as the
  // check of a script importing it knows it.
  std::vector<std::string> module_members(std::string_view module) const;

  const Variables& variables() const { return variables_; }
  const FunctionTable& functions() const { return functions_; }
  // True for a name bound by `let mut`, false for a plain `let`; names put
  // in by set() and "_" have no entry.
  const StringMap<bool>& let_kinds() const { return let_kinds_; }
  const std::shared_ptr<const ModuleSource>& modules() const { return modules_; }

 private:
  explicit Calculator(FunctionTable functions) : functions_(std::move(functions)) {}
  // The pre-pass, giving the top-level lets that are not constants (name,
  // mutable), in script order.
  std::vector<std::pair<std::string, bool>> prepass(std::string_view text) const;

  Variables variables_;
  FunctionTable functions_;
  StringMap<bool> let_kinds_;
  std::shared_ptr<const ModuleSource> modules_;
  // What successful runs imported member by member, with the module: a
  // later import of the same module replaces those entries.
  ImportedNames imported_;
};

}  // namespace zelk::eval
