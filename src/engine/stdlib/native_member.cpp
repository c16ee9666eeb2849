// The argument check of members built by native_member, and the parameter
// kinds it tests.
#include "engine/stdlib/native_member.h"

#include <fmt/format.h>

#include "engine/error/error.h"

namespace zelk::stdlib {

using values::ErrorCategory;
using values::ExpressionError;
using values::Type;

namespace {

// That name, no parameter list (an empty one counts as present), no error flag.
bool is_plain(const Type& type, std::string_view name) {
  // The parameter list is what separates a bare name from a built type: array{int} is not plain
  // "array", which is why Param::accepts looks inside lists itself.
  return !type.error_set() && !type.fields() && type.name() == name;
}

// The argument check. The call check has already compared the argument
// count with the entry's bounds, so only the types are tested here.
class ArgumentCheck {
 public:
  // The views are copied into strings because the check is stored in the member's entry and used
  // at later calls.
  ArgumentCheck(std::string_view module, std::string_view member, std::string_view signature,
                std::vector<Param> params, bool last_repeats, Type result)
      : module_(module),
        member_(member),
        signature_(signature),
        params_(std::move(params)),
        last_repeats_(last_repeats),
        result_(std::move(result)) {}

  // The result type is the same for every accepted call; refuse always throws, so the return is
  // reached only after a match.
  Type operator()(const std::vector<Type>& args, const syntax::Call& call) const {
    if (!accepts_all(args)) refuse(args, call);
    return result_;
  }

 private:
  // Arguments past the last parameter are tested against that parameter when it repeats: with
  // (text, int) repeating, a fourth argument must be an int. Parameters left without an argument
  // are not tested, so optional ones pass.
  bool accepts_all(const std::vector<Type>& args) const {
    for (size_t i = 0; i < args.size(); ++i) {
      const Param* param = nullptr;
      if (i < params_.size()) {
        param = &params_[i];
      } else if (last_repeats_ && !params_.empty()) {
        param = &params_.back();
      }
      // No parameter for this position means an extra argument, which is refused like a wrong
      // type.
      if (!param || !param->accepts(args[i])) return false;
    }
    return true;
  }

  [[noreturn]] void refuse(const std::vector<Type>& args, const syntax::Call& call) const {
    std::string shown;
    for (const Type& arg : args) {
      if (!shown.empty()) shown += ", ";
      shown += arg.to_string();
    }
    throw ExpressionError::with_category(
        fmt::format("{}::{} takes {}, not ({}).", module_, member_, signature_, shown), ErrorCategory::Type,
        call.position);
  }

  std::string module_;
  std::string member_;
  std::string signature_;
  std::vector<Param> params_;
  bool last_repeats_;
  Type result_;
};

}  // namespace

// Any kind but Exact means a list: an array or column whose single element type is plainly
// `type_name`. A list of lists fails, as does one whose elements carry the error flag.
bool Param::accepts(const Type& type) const {
  if (kind == Kind::Exact) return is_plain(type, type_name);
  if (type.error_set() || (type.name() != "array" && type.name() != "column")) return false;
  const auto& fields = type.fields();
  return fields && fields->size() == 1 && is_plain(fields->front().type, type_name);
}

ModuleMember native_member(std::string_view module, std::string_view member, std::string_view signature,
                           std::vector<Param> params, size_t min_args, bool last_repeats, Type result,
                           eval::EagerFn body) {
  // Must be read before `params` is moved into the check on the next line. Three parameters give a
  // maximum of 3; a repeating last one leaves no maximum.
  const std::optional<size_t> max_args = last_repeats ? std::nullopt : std::optional<size_t>(params.size());
  ArgumentCheck check(module, member, signature, std::move(params), last_repeats, std::move(result));
  return ModuleMember{std::string(member), eval::FunctionSpec::new_eager(std::string(member), min_args, max_args,
                                                                         std::move(check), std::move(body))};
}

}  // namespace zelk::stdlib
