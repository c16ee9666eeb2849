// Kernels: the shared, immutable functions that compute an operator on
// borrowed operand values. Rule tables, lifted operators and the matrix
// product hand them out by sharing; calling one is one indirect call.
// A kernel reports failure by throwing an ExpressionError.
#pragma once

#include <memory>
#include <utility>

#include "engine/values/value.h"

namespace zelk::ops {

using values::Type;
using values::Value;

// The callable behind a binary kernel.
class BinaryFunction {
 public:
  virtual ~BinaryFunction() = default;
  virtual Value apply(const Value& left, const Value& right) const = 0;
};

// The callable behind a unary kernel.
class UnaryFunction {
 public:
  virtual ~UnaryFunction() = default;
  virtual Value apply(const Value& operand) const = 0;
};

// A binary kernel: a reference-counted handle to a BinaryFunction. Copies
// share the function. Built from a plain function, or from any callable
// object with `BinaryKernel::of`.
class BinaryKernel {
 public:
  using Plain = Value (*)(const Value&, const Value&);

  BinaryKernel() = default;
  BinaryKernel(Plain fn);  // NOLINT: a plain function is a kernel
  explicit BinaryKernel(std::shared_ptr<const BinaryFunction> fn) : fn_(std::move(fn)) {}

  // A kernel around a callable `Value(const Value&, const Value&)` that owns
  // its state (an operator text, an inner kernel, ...).
  template <class F>
  static BinaryKernel of(F f);

  Value operator()(const Value& left, const Value& right) const { return fn_->apply(left, right); }
  explicit operator bool() const { return fn_ != nullptr; }
  // Whether both handles share one function.
  bool same(const BinaryKernel& o) const { return fn_ == o.fn_; }

  // The kernel that calls this one with its two operands swapped.
  BinaryKernel swapped() const;

 private:
  std::shared_ptr<const BinaryFunction> fn_;
};

// A unary kernel, shaped like BinaryKernel.
class UnaryKernel {
 public:
  using Plain = Value (*)(const Value&);

  UnaryKernel() = default;
  UnaryKernel(Plain fn);  // NOLINT: a plain function is a kernel
  explicit UnaryKernel(std::shared_ptr<const UnaryFunction> fn) : fn_(std::move(fn)) {}

  template <class F>
  static UnaryKernel of(F f);

  Value operator()(const Value& operand) const { return fn_->apply(operand); }
  explicit operator bool() const { return fn_ != nullptr; }
  bool same(const UnaryKernel& o) const { return fn_ == o.fn_; }

 private:
  std::shared_ptr<const UnaryFunction> fn_;
};

namespace detail {
template <class F>
class CallableBinary final : public BinaryFunction {
 public:
  explicit CallableBinary(F f) : f_(std::move(f)) {}
  Value apply(const Value& left, const Value& right) const override { return f_(left, right); }

 private:
  F f_;
};

template <class F>
class CallableUnary final : public UnaryFunction {
 public:
  explicit CallableUnary(F f) : f_(std::move(f)) {}
  Value apply(const Value& operand) const override { return f_(operand); }

 private:
  F f_;
};
}  // namespace detail

template <class F>
BinaryKernel BinaryKernel::of(F f) {
  return BinaryKernel(std::make_shared<const detail::CallableBinary<F>>(std::move(f)));
}

template <class F>
UnaryKernel UnaryKernel::of(F f) {
  return UnaryKernel(std::make_shared<const detail::CallableUnary<F>>(std::move(f)));
}

}  // namespace zelk::ops
