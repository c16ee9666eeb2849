// Node positions, statement positions, the default import alias, and the
// iterative release of trees.
#include "engine/parser/node.h"

#include "engine/parser/node_slots.h"

namespace zelk::syntax {
namespace {

// While a tree is being released, the nodes whose last owner is going away
// are queued here instead of being released from inside their parent's
// destructor, so the stack stays flat however deep the tree is.
thread_local std::vector<NodePtr>* t_release_queue = nullptr;

void queue_sole_children(Node& node, std::vector<NodePtr>& queue) {
  detail::for_each_child_slot(node, [&](NodePtr& child) {
    // A child someone else still holds only loses one owner here; a leaf
    // releases nothing below it. Neither can recurse.
    if (child && child.use_count() == 1 && !detail::is_leaf(*child)) queue.push_back(std::move(child));
  });
}

}  // namespace

struct KeptRewrite::Kept {
  uint64_t generation = 0;
  Call call;
};

KeptRewrite::~KeptRewrite() { delete reinterpret_cast<const Kept*>(word_.load() & ~kDisowned); }

const Call* KeptRewrite::find(uint64_t generation) const noexcept {
  const uintptr_t word = word_.load(std::memory_order_acquire);
  if (word == 0 || (word & kDisowned)) return nullptr;
  const auto* kept = reinterpret_cast<const Kept*>(word);
  return kept->generation == generation ? &kept->call : nullptr;
}

const Call* KeptRewrite::keep(uint64_t generation, const Call& rewritten) const {
  uintptr_t word = word_.load(std::memory_order_acquire);
  if (word == 0) {
    const auto* mine = new Kept{generation, rewritten};
    if (word_.compare_exchange_strong(word, reinterpret_cast<uintptr_t>(mine), std::memory_order_acq_rel))
      return &mine->call;
    delete mine;  // another thread kept one first
  }
  return find(generation);
}

Node::~Node() {
  if (data.valueless_by_exception() || detail::is_leaf(*this)) return;
  if (t_release_queue != nullptr) {
    queue_sole_children(*this, *t_release_queue);
    return;
  }
  std::vector<NodePtr> queue;
  queue_sole_children(*this, queue);
  if (queue.empty()) return;
  t_release_queue = &queue;
  while (!queue.empty()) {
    NodePtr last = std::move(queue.back());
    queue.pop_back();
    last.reset();  // its destructor queues its own sole children
  }
  t_release_queue = nullptr;
}

Position Node::position() const {
  return std::visit([](const auto& payload) -> Position { return payload.position; }, data);
}

Position Statement::position() const {
  return std::visit(
      [](const auto& payload) -> Position {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Expr>)
          return payload.expr->position();
        else
          return payload.position;
      },
      data);
}

std::string Import::default_alias(std::string_view module) {
  size_t slash = module.rfind('/');
  std::string alias(slash == std::string_view::npos ? module : module.substr(slash + 1));
  for (char& c : alias)
    if (c == '-') c = '_';
  return alias;
}

}  // namespace zelk::syntax
