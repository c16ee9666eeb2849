// The testing module: expect_equal, expect_blank and expect_error. Each
// gives TRUE when its expectation holds and otherwise raises a Value error
// saying what was expected and what came instead.
//
// expect_error is lazy: it evaluates its arguments itself and catches the
// error of the second. Its first argument, written as a bare name
// (CastError, error, an error set), is turned into a text before the call is
// checked or run by the evaluator's call rewrites (resolve_expect_error),
// which recognise the member by its name and lazy body.
#pragma once

#include <span>
#include <string_view>

#include "engine/runtime/environment.h"
#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::testing {

// expect_equal, expect_blank, expect_error, in that order.
Members members();

// The check-time rule of a member: for "expect_equal", the two argument
// types must be equal or comparable with "="; for any other name none. The
// result is boolean.
eval::ResultTypeFn boolean_result(std::string_view member);

// expect_error's body.
values::Value expect_error(std::span<const syntax::NodePtr> args, const eval::Environment& env,
                           eval::EvaluateCallback evaluate, const eval::RowMap* row);

}  // namespace zelk::stdlib::testing
