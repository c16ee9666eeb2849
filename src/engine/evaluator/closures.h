// Closure values: a closure expression made into a function value that
// keeps what it read when it was made, and the two faces of its entry, the
// call and the check-time result type.
#pragma once

#include <vector>

#include "engine/evaluator/evaluate.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

// The function value of a closure written in `env` (and, inside a row
// expression, the row). Its type is the one the check proved for the
// closure (`checked`), with the type variables of a generic function making
// it bound as its call bound them; where the check kept none, the body is
// checked against the types of the values it reads, and a body that does
// not check fails here, where the closure is written. The value keeps
// copies of the variables the body reads, of the row and of the function
// table, and the types a generic function making it bound: later changes
// reach none of them.
Value make_closure(const Node::Lambda& lambda, const syntax::CheckedType& checked, const Environment& env,
                   const RowMap* row);

// The check-time function of a closure's entry: each argument type must be
// accepted by its parameter ("closure argument {} must be {}, got {}." at
// the call), and the result is `result`.
ResultTypeFn closure_result_type(std::vector<Type> parameters, Type result);

// The resolved annotation of a closure parameter, or the error a closure
// without one gets where no argument type fills it in ("closure parameter
// {name}" names it in an annotation's errors).
Type closure_parameter_type(const syntax::LambdaParam& param, const FunctionTable& functions);

}  // namespace zelk::eval
