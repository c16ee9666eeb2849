// The inline caches behind cached_binary_kernel and cached_unary_kernel.
#include "engine/runtime/operator_cache.h"

#include <string>
#include <unordered_map>

#include "engine/operators/resolve.h"

namespace zelk::eval {

namespace {

using ops::Type;

// Enough sites for any script; beyond it the cache starts over rather than
// growing without bound across runs.
constexpr size_t kMaxCachedSites = 4096;

// The node test comes first, so the full comparison runs only for types held in different nodes.
bool same_type(const Type& a, const Type& b) { return a.same_node(b) || a == b; }

// The entry keeps its own copy of the operator's text, because the view passed in may not outlive
// the call.
struct BinaryEntry {
  std::string op;
  Type left;
  Type right;
  ops::BinaryKernel kernel;
};

struct UnaryEntry {
  std::string op;
  Type operand;
  ops::UnaryKernel kernel;
};

// One map per thread, so lookups and the clearing below need no lock.
thread_local std::unordered_map<const void*, BinaryEntry> t_binary;
thread_local std::unordered_map<const void*, UnaryEntry> t_unary;

template <class Map>
void make_room(Map& map) {
  // Runs before each insert, even one that replaces a site's entry: with 4096 entries held, the
  // next miss empties the map and leaves just its own entry.
  if (map.size() >= kMaxCachedSites) map.clear();
}

}  // namespace

ops::BinaryKernel cached_binary_kernel(const void* site, std::string_view op, const Type& left, const Type& right) {
  if (auto it = t_binary.find(site); it != t_binary.end()) {
    const BinaryEntry& e = it->second;
    // The site's address alone proves nothing, since another node may later occupy it; operator
    // and both types must match too.
    if (std::string_view(e.op) == op && same_type(e.left, left) && same_type(e.right, right)) return e.kernel;
  }
  auto resolved = ops::resolve_binary(op, left, right);
  // An operator undefined for these types is cached as an empty kernel, so asking again costs no
  // second resolution.
  ops::BinaryKernel kernel = resolved ? std::move(resolved->kernel) : ops::BinaryKernel();
  make_room(t_binary);
  // A site holds one entry, so operands alternating between two type pairs resolve anew each time.
  t_binary.insert_or_assign(site, BinaryEntry{std::string(op), left, right, kernel});
  return kernel;
}

ops::UnaryKernel cached_unary_kernel(const void* site, std::string_view op, const Type& operand) {
  if (auto it = t_unary.find(site); it != t_unary.end()) {
    const UnaryEntry& e = it->second;
    if (std::string_view(e.op) == op && same_type(e.operand, operand)) return e.kernel;
  }
  auto resolved = ops::resolve_unary(op, operand);
  ops::UnaryKernel kernel = resolved ? std::move(resolved->kernel) : ops::UnaryKernel();
  make_room(t_unary);
  t_unary.insert_or_assign(site, UnaryEntry{std::string(op), operand, kernel});
  return kernel;
}

}  // namespace zelk::eval
