// The type the check proved for a node.
#include "engine/parser/checked_type.h"

namespace zelk::syntax {

CheckedType::~CheckedType() { delete reinterpret_cast<const values::Type*>(word_.load() & ~kFlags); }

void CheckedType::record(const values::Type& type, bool generic) const {
  uintptr_t word = word_.load(std::memory_order_acquire);
  if (word == 0) {
    const auto* kept = new values::Type(type);
    const uintptr_t mine = reinterpret_cast<uintptr_t>(kept) | (generic ? kGeneric : 0);
    if (word_.compare_exchange_strong(word, mine, std::memory_order_acq_rel)) return;
    delete kept;  // another check kept one first: compared below
  }
  if (word & kVaries) return;
  const auto* kept = reinterpret_cast<const values::Type*>(word & ~kFlags);
  if (!kept->same_node(type) && !(*kept == type)) disown();
}

}  // namespace zelk::syntax
