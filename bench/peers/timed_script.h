// A script of the peer run, made ready outside the clock: parsed, its
// declarations carried out, every statement before the last run and bound,
// and the last statement (an expression) type-checked. Only the evaluation
// of that expression is then timed, as often as wanted.
#pragma once

#include <string>
#include <string_view>

#include "engine/runtime/environment.h"
#include "engine/namespaces/declarations.h"

namespace zelk::peers {

class TimedScript {
 public:
  // Throws the script's first error (parse, declaration, check, or a run
  // of a statement before the last), like a run would.
  TimedScript(std::string_view text, const eval::Variables& variables, const eval::FunctionTable& functions);
  TimedScript(const TimedScript&) = delete;
  TimedScript& operator=(const TimedScript&) = delete;

  // Evaluates the last expression; throws its error.
  values::Value run() const;

 private:
  eval::Environment env_;
  eval::Declarations declarations_;
  const syntax::Node* last_ = nullptr;
};

// The row count of a table or an array, or the display text of any other
// value, as the drivers print it for the report to compare; an error for a
// lazy sequence, which would leave the work undone.
std::string result_check(const values::Value& result);

}  // namespace zelk::peers
