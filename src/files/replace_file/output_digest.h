// A digest of bytes given in pieces, the same whatever the pieces: what a
// file a run writes, or the text it prints, holds, told without keeping it.
// Sixteen bytes a step, with the step of the text hash (a 128-bit multiply
// folded), so digesting costs little beside making the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/values/text_hash.h"

namespace zelk::file_bridge {

class OutputDigest {
 public:
  void add(std::string_view bytes);

  // The digest of every byte added so far.
  uint64_t value() const {
    const uint64_t tail = values::text_bytes_hash(std::string_view(block_, pending_));
    return values::text_hash_detail::fold_multiply(tail ^ kSeed, state_ ^ length_);
  }

  bool operator==(const OutputDigest& other) const { return length_ == other.length_ && value() == other.value(); }

 private:
  static constexpr size_t kBlock = 16;
  static constexpr uint64_t kSeed = 0xe7037ed1a0b428dbULL;

  void step(const char* p) {
    using values::text_hash_detail::load8;
    state_ = values::text_hash_detail::fold_multiply(load8(p) ^ kSeed, load8(p + 8) ^ state_);
  }

  uint64_t state_ = 0xa0761d6478bd642fULL;
  uint64_t length_ = 0;
  char block_[kBlock]{};
  size_t pending_ = 0;
};

}  // namespace zelk::file_bridge
