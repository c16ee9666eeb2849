// blob::repeat at its size limit: exactly 1 GiB passes. Filling a gibibyte
// takes seconds under the sanitizers, so this runs in the Release build only
// (label release-only); the byte past the limit and the overflowing counts
// are refused before anything is allocated, which the script cases check
// everywhere.
#include <gtest/gtest.h>

#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/blob/blob.h"
#include "engine/stdlib/limits.h"
#include "engine/values/value.h"

namespace zelk::stdlib::blob {
namespace {

using values::Value;

Value repeat(Value blob, int64_t count) {
  for (const ModuleMember& member : members())
    if (member.name == "repeat") {
      std::vector<Value> args{std::move(blob), Value::integer(count)};
      return member.spec.implementation.eager_body()(args);
    }
  ADD_FAILURE() << "no repeat member";
  return Value();
}

TEST(BlobRepeatLimit, ExactlyOneGibibytePasses) {
  const Value kibibyte = Value::blob(values::Blob{std::vector<uint8_t>(1024, 0x5a)});
  const Value big = repeat(kibibyte, 1 << 20);
  const auto& out = big.as_blob().bytes;
  ASSERT_EQ(out.size(), kMaxBlobBytes);
  EXPECT_EQ(out[kMaxBlobBytes / 2 + 17], 0x5a);
  EXPECT_EQ(out.back(), 0x5a);
  EXPECT_THROW(repeat(kibibyte, (1 << 20) + 1), values::ExpressionError);
}

}  // namespace
}  // namespace zelk::stdlib::blob
