// The shipping module's seven members. Each takes exactly one argument of
// one plain type; parsing and the check digit are the container value's own.
#include "engine/stdlib/shipping.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/values/container.h"
#include "engine/values/decimal.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::stdlib::shipping {

using values::ContainerNumber;
using values::ExpressionError;
using values::Type;
using values::Value;

namespace {

// An argument that is no text reads as the empty text.
std::string_view text_of(const Value& value) { return value.is_text() ? value.as_text() : std::string_view(); }

const ContainerNumber& container_of(const Value& value) {
  if (!value.is(values::Kind::ContainerNumber)) throw ExpressionError("Expected a container number.");
  return value.as_container();
}

Value container(std::vector<Value>& args) {
  try {
    return Value::container(ContainerNumber::parse(text_of(args[0])));
  } catch (const ExpressionError& e) {
    return values::error_value(e.message);
  }
}

Value is_valid(std::vector<Value>& args) {
  try {
    ContainerNumber::parse(text_of(args[0]));
    return Value::boolean(true);
  } catch (const ExpressionError&) {
    return Value::boolean(false);
  }
}

Value check_digit(std::vector<Value>& args) {
  try {
    const uint32_t digit = ContainerNumber::check_digit_for(values::unicode::trim_white_space(text_of(args[0])));
    return Value::integer(digit);
  } catch (const ExpressionError& e) {
    return values::error_value(e.message);
  }
}

Value owner(std::vector<Value>& args) { return Value::text(container_of(args[0]).owner_code); }
Value category(std::vector<Value>& args) { return Value::text(container_of(args[0]).equipment_category); }
Value serial(std::vector<Value>& args) { return Value::text(container_of(args[0]).serial_number); }

// The TEU by the code's first character; the rest of the code is not read.
struct TeuRow {
  char first;
  int64_t mantissa;
  uint32_t scale;
};
constexpr TeuRow kTeu[] = {{'1', 5, 1}, {'2', 1, 0}, {'3', 15, 1}, {'4', 2, 0}, {'L', 2, 0}, {'M', 2, 0}};

Value teu(std::vector<Value>& args) {
  const std::string_view given = text_of(args[0]);
  const std::string_view code = values::unicode::trim_white_space(given);
  if (!code.empty()) {
    char first = code.front();
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    for (const TeuRow& row : kTeu)
      if (row.first == first) return Value::decimal(*values::Decimal::from_mantissa_scale(row.mantissa, row.scale));
  }
  return values::error_value(
      fmt::format("{} isn't an ISO 6346 size-type code, like 22G1 or 45G1.", values::debug_quoted(given)));
}

// The entry of one member: one argument of exactly the plain type
// `parameter`, refused at the call otherwise (the check pass makes it a
// Type error).
eval::FunctionSpec spec(std::string_view name, std::string_view parameter, Type result_type, eval::EagerFn body) {
  auto check = [name = std::string(name), parameter = std::string(parameter), result_type](
                   const std::vector<Type>& args, const syntax::Call& call) -> Type {
    if (args[0] == Type::flat(parameter)) return result_type;
    throw ExpressionError(fmt::format("shipping {}() takes a {}, got {}.", name, parameter, args[0].to_string()),
                          call.position);
  };
  return eval::FunctionSpec::new_eager(std::string(name), 1, 1, std::move(check), std::move(body));
}

}  // namespace

Type result(std::string_view name) { return Type::union_of({Type::flat(name), Type::flat("error")}); }

Members members() {
  struct Row {
    std::string_view name;
    std::string_view parameter;
    Type result;
    eval::EagerFn body;
  };
  const Row rows[] = {
      {"container", "text", result("container"), container},
      {"is_valid", "text", Type::flat("boolean"), is_valid},
      {"check_digit", "text", result("int"), check_digit},
      {"owner", "container", Type::flat("text"), owner},
      {"category", "container", Type::flat("text"), category},
      {"serial", "container", Type::flat("text"), serial},
      {"teu", "text", result("decimal"), teu},
  };
  Members list;
  for (const Row& row : rows)
    list.push_back({std::string(row.name), spec(row.name, row.parameter, row.result, row.body)});
  return list;
}

}  // namespace zelk::stdlib::shipping
