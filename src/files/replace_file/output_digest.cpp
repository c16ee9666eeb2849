// Digesting bytes sixteen at a time, whatever pieces they come in.
#include "files/replace_file/output_digest.h"

#include <algorithm>
#include <cstring>

namespace zelk::file_bridge {

void OutputDigest::add(std::string_view bytes) {
  if (bytes.empty()) return;
  length_ += bytes.size();
  if (pending_ > 0) {
    // With 10 bytes pending and 20 given, 6 complete the block and the other 14 become the new
    // pending ones.
    const size_t taken = std::min(bytes.size(), kBlock - pending_);
    std::memcpy(block_ + pending_, bytes.data(), taken);
    pending_ += taken;
    bytes.remove_prefix(taken);
    // Every given byte is taken by now; going on would digest a part-filled block and forget what
    // is pending.
    if (pending_ < kBlock) return;
    step(block_);
    pending_ = 0;
  }
  for (; bytes.size() >= kBlock; bytes.remove_prefix(kBlock)) step(bytes.data());
  // At most 15 bytes remain, which value() hashes as the tail.
  std::memcpy(block_, bytes.data(), bytes.size());
  pending_ = bytes.size();
}

}  // namespace zelk::file_bridge
