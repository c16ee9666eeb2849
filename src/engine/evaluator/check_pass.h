// The check pass: whether a script type-checks, without running it, giving
// the static type of its result. Constant sub-expressions are evaluated
// (folded) on the way, so an error in one (a division of two literals by
// zero) is a check error rather than a surprise at run time.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/runtime/environment.h"
#include "engine/namespaces/module_source.h"
#include "engine/parser/node.h"
#include "engine/runtime/evaluation.h"

namespace zelk::eval {

// The type of the script's last statement (blank when none, or when it ends
// with a declaration). Changes nothing it is given. Texts over
// kMaxScriptBytes are refused; unexpected failures become the Internal error.
// `earlier_imports` as for run_script_with.
Type check_script_with(std::string_view text, const Variables& variables, const FunctionTable& functions,
                       std::shared_ptr<const ModuleSource> modules, const ImportedNames* earlier_imports = nullptr);
// The same pass without the length limit and the internal-failure capture.
Type check_script_unguarded(std::string_view text, const Variables& variables, const FunctionTable& functions,
                            std::shared_ptr<const ModuleSource> modules,
                            const ImportedNames* earlier_imports = nullptr);

// fold_constants, the folding of constant sub-expressions, is declared in
// engine/runtime/evaluation.h.

// The value of a literal, of a constant's name, or of "-" applied to one;
// none for anything else or when it cannot be computed.
std::optional<Value> constant_value(const syntax::Node& node, const FunctionTable& functions);

}  // namespace zelk::eval
