// The run budget: a step and byte count per thread, checked by the
// evaluator at every node while a budget lives.
#include "engine/runtime/run_budget.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/bits.h"
#include "engine/values/collection.h"

namespace zelk::eval {

using values::Kind;
using values::Value;

namespace {

constexpr uint64_t kValueBytes = sizeof(Value);
constexpr uint64_t kBitsPerByte = 8;

// The bytes a value holds of its own, not counting what its cells hold.
uint64_t own_bytes(const Value& value) {
  switch (value.kind()) {
    case Kind::Text: return value.as_text().size();
    case Kind::Blob: return value.as_blob().bytes.size();
    case Kind::Bitstring: return value.as_bitstring().bits.size() / kBitsPerByte;
    case Kind::Array: return value.as_array().values.size() * kValueBytes;
    case Kind::Column: return value.as_column().values.size() * kValueBytes;
    case Kind::Matrix: {
      const auto& rows = value.as_matrix().rows;
      return rows.empty() ? 0 : rows.size() * rows.front().size() * kValueBytes;
    }
    case Kind::Table: {
      const values::Table& table = value.as_table();
      return table.row_count() * table.columns.size() * kValueBytes;
    }
    case Kind::Struct: return value.as_struct().fields.size() * kValueBytes;
    default: return 0;
  }
}

}  // namespace

constinit thread_local RunBudget* RunBudget::current_ = nullptr;

RunBudget::RunBudget(Limits limits) : outer_(current_), limits_(limits) { current_ = this; }

RunBudget::~RunBudget() { current_ = outer_; }

void RunBudget::spend_value(const Value& made) {
  if (stopped_) stop();
  bytes_ += own_bytes(made);
  if (bytes_ > limits_.bytes) stop();
}

void RunBudget::stop() {
  stopped_ = true;
  throw values::ExpressionError(fmt::format("The run was stopped after {}.", stopped_after()));
}

std::string RunBudget::stopped_after() const {
  if (bytes_ > limits_.bytes)
    return fmt::format("making {} bytes of values", values::format_with_commas(static_cast<int64_t>(bytes_)));
  return fmt::format("{} steps", values::format_with_commas(static_cast<int64_t>(steps_)));
}

}  // namespace zelk::eval
