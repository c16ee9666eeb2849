// The operator rule tables: binary rules keyed by (operator text, left type
// name, right type name) and unary rules keyed by (operator text, operand
// type name), each row holding the result type and the kernel.
//
// The built-in tables are filled once, on first use, from rows of data and
// are read-only afterwards, so lookups take no lock. Resolution (resolve.h)
// is their only reader.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/operators/kernel.h"

namespace zelk::ops {

// The result type name of a rule computed from both operand type names. The
// returned text must be static.
using ResultFunction = std::string_view (*)(std::string_view left, std::string_view right);

// The result of a binary rule: a fixed type, or one computed from the
// operand type names.
class ResultCategory {
 public:
  static ResultCategory fixed(std::string_view type_name);
  static ResultCategory computed(ResultFunction fn);

  bool is_computed() const { return computed_ != nullptr; }
  // The result type for operands with these display names.
  Type type_for(std::string_view left, std::string_view right) const;

 private:
  Type fixed_;
  ResultFunction computed_ = nullptr;
};

struct BinaryRule {
  ResultCategory result;
  BinaryKernel function;
};

struct UnaryRule {
  Type result;
  UnaryKernel function;
};

// A key of the binary table, and the borrowed form it is looked up with.
struct BinaryKey {
  std::string op, left, right;
};
struct BinaryKeyView {
  std::string_view op, left, right;
};
struct UnaryKey {
  std::string op, operand;
};
struct UnaryKeyView {
  std::string_view op, operand;
};

namespace detail {
struct KeyHash {
  using is_transparent = void;
  size_t operator()(const BinaryKeyView& k) const;
  size_t operator()(const BinaryKey& k) const { return (*this)(BinaryKeyView{k.op, k.left, k.right}); }
  size_t operator()(const UnaryKeyView& k) const;
  size_t operator()(const UnaryKey& k) const { return (*this)(UnaryKeyView{k.op, k.operand}); }
};
struct KeyEqual {
  using is_transparent = void;
  static BinaryKeyView view(const BinaryKey& k) { return {k.op, k.left, k.right}; }
  static BinaryKeyView view(const BinaryKeyView& k) { return k; }
  static UnaryKeyView view(const UnaryKey& k) { return {k.op, k.operand}; }
  static UnaryKeyView view(const UnaryKeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return equal(view(a), view(b));
  }
  static bool equal(const BinaryKeyView& a, const BinaryKeyView& b) {
    return a.op == b.op && a.left == b.left && a.right == b.right;
  }
  static bool equal(const UnaryKeyView& a, const UnaryKeyView& b) {
    return a.op == b.op && a.operand == b.operand;
  }
};
}  // namespace detail

using BinaryRuleTable = std::unordered_map<BinaryKey, BinaryRule, detail::KeyHash, detail::KeyEqual>;
using UnaryRuleTable = std::unordered_map<UnaryKey, UnaryRule, detail::KeyHash, detail::KeyEqual>;

// One registration of the binary table. "number" on either side stands for
// both "int" and "decimal"; a commutative row also registers the swapped
// operand order with a kernel that swaps its operands back.
struct BinaryRow {
  std::string_view op;
  std::string_view left;
  std::string_view right;
  ResultCategory result;
  BinaryKernel kernel;
  bool commutative = false;
};

// One registration of the unary table; the operand name is taken literally.
struct UnaryRow {
  std::string_view op;
  std::string_view operand;
  std::string_view result;
  UnaryKernel kernel;
};

// ["int", "decimal"] for exactly "number"; otherwise the name alone.
std::vector<std::string_view> spread(std::string_view type_name);

// Inserts the keys of one registration; a key already present is replaced.
void register_binary(BinaryRuleTable& table, std::string_view op, std::string_view left, std::string_view right,
                     const ResultCategory& result, const BinaryKernel& kernel, bool commutative);
void register_binary(BinaryRuleTable& table, const BinaryRow& row);
void register_unary(UnaryRuleTable& table, std::string_view op, std::string_view operand, std::string_view result,
                    const UnaryKernel& kernel);
void register_unary(UnaryRuleTable& table, const UnaryRow& row);

// Fills both tables with every built-in rule, in the order of their groups.
void initialize_registry(BinaryRuleTable& binary, UnaryRuleTable& unary);

// The built-in tables, filled on first use (thread-safe) and read-only after.
const BinaryRuleTable& binary_rules();
const UnaryRuleTable& unary_rules();

// Lookups by exact key; null when there is no row.
const BinaryRule* find_binary(std::string_view op, std::string_view left, std::string_view right);
const UnaryRule* find_unary(std::string_view op, std::string_view operand);

// The rows of durations, dates and times (the second group of the binary
// table), defined beside their kernels.
std::vector<BinaryRow> duration_rows();

}  // namespace zelk::ops
