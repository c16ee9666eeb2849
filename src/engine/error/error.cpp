// Categories, headline, warnings and the capture of internal failures.
#include "engine/error/error.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace zelk::values {

std::string_view category_name(ErrorCategory c) {
  static constexpr std::string_view kNames[] = {
      "Syntax", "Type",     "Name",           "Import",     "LoadSchema",     "Cast",     "Value",
      "Index",  "Overflow", "DivisionByZero", "Constraint", "RecursionLimit", "Internal",
  };
  return kNames[static_cast<size_t>(c)];
}

std::string category_display(ErrorCategory c) { return std::string(category_name(c)) + "Error"; }

ExpressionError ExpressionError::overflow(std::optional<uint64_t> pos) {
  return with_category(std::string(kOverflowMessage), ErrorCategory::Overflow, pos);
}

ExpressionError ExpressionError::division_by_zero(std::optional<uint64_t> pos) {
  return with_category(std::string(kDivisionByZeroMessage), ErrorCategory::DivisionByZero, pos);
}

std::string ExpressionError::headline() const {
  return category_display(category.value_or(ErrorCategory::Value)) + ": " + message;
}

void throw_error(std::string message, std::optional<uint64_t> pos) {
  throw ExpressionError(std::move(message), pos);
}

void throw_error(ErrorCategory cat, std::string message, std::optional<uint64_t> pos) {
  throw ExpressionError::with_category(std::move(message), cat, pos);
}

std::string panic_message(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::string text = e.what();
    // An exception without a text of its own reports the bare type name
    // ("std::exception"); that says nothing, so treat it as no text.
    if (!text.empty() && text != "std::exception") return text;
  } catch (const std::string& s) {
    if (!s.empty()) return s;
  } catch (const char* s) {
    if (s && *s) return s;
  } catch (...) {
  }
  return "unknown panic";
}

ExpressionError internal_error(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return ExpressionError::with_category(std::string(kOutOfMemoryMessage), ErrorCategory::Value);
  } catch (const std::length_error&) {
    return ExpressionError::with_category(std::string(kOutOfMemoryMessage), ErrorCategory::Value);
  } catch (...) {
  }
  ExpressionError e = ExpressionError::with_category(std::string(kInternalMessage), ErrorCategory::Internal);
  e.detail = panic_message(failure);
  return e;
}

namespace {
thread_local std::vector<std::string> t_warnings;
}

void warn(std::string text) {
  for (const auto& w : t_warnings)
    if (w == text) return;
  t_warnings.push_back(std::move(text));
}

const std::vector<std::string>& current_warnings() { return t_warnings; }

std::vector<std::string> take_warnings() {
  std::vector<std::string> out;
  out.swap(t_warnings);
  return out;
}

void clear_warnings() { t_warnings.clear(); }

WarningScope::WarningScope() : saved_(t_warnings) {}
WarningScope::~WarningScope() { t_warnings = std::move(saved_); }

}  // namespace zelk::values
