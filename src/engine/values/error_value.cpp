// The parts of ExpressionError that need values: the error that `try`
// carries out of a user function, and the debug text.
#include <charconv>

#include "engine/error/error.h"
#include "engine/values/value.h"

namespace zelk::values {

// The message is the text error_text finds for the value, or an empty string when it finds none.
// The value goes along as a shared const copy, so copying the error shares it.
ExpressionError ExpressionError::propagate(const Value& value, uint64_t pos) {
  ExpressionError e(error_text(value).value_or(std::string()), pos);
  e.propagated = std::make_shared<const Value>(value);
  return e;
}

namespace {

void append_optional_uint(std::string& out, const std::optional<uint64_t>& v) {
  if (!v) {
    out += "None";
    return;
  }
  // A uint64_t has at most 20 digits, so 24 chars always suffice and the to_chars result needs no
  // error check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, *v);
  out += "Some(";
  out.append(buf, r.ptr);
  out += ')';
}

}  // namespace

// Fields are written in a fixed order. An absent optional reads None, so a position of 0, shown as
// Some(0), stays distinct from no position.
std::string ExpressionError::debug_text() const {
  std::string out = "ExpressionError { message: ";
  append_debug_text(out, message);
  out += ", position: ";
  append_optional_uint(out, position);
  out += ", category: ";
  if (category) {
    out += "Some(";
    out += category_name(*category);
    out += ')';
  } else {
    out += "None";
  }
  out += ", detail: ";
  if (detail) {
    out += "Some(";
    append_debug_text(out, *detail);
    out += ')';
  } else {
    out += "None";
  }
  out += ", trace: [";
  for (size_t i = 0; i < trace.size(); ++i) {
    // The separator precedes each entry but the first, so an empty trace gives [].
    if (i) out += ", ";
    append_debug_text(out, trace[i]);
  }
  out += "], propagated: ";
  if (propagated) {
    out += "Some(";
    propagated->append_debug(out);
    out += ')';
  } else {
    out += "None";
  }
  out += ", first_defined: ";
  append_optional_uint(out, first_defined);
  out += " }";
  return out;
}

}  // namespace zelk::values
