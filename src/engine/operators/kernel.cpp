// Kernel handles around plain functions, and the swapped twin of a kernel.
#include "engine/operators/kernel.h"

namespace zelk::ops {

namespace {

// Adapts a bare function pointer to the virtual interface, so that a handle calls plain functions
// and stateful callables the same way.
class PlainBinary final : public BinaryFunction {
 public:
  explicit PlainBinary(BinaryKernel::Plain fn) : fn_(fn) {}
  Value apply(const Value& left, const Value& right) const override { return fn_(left, right); }

 private:
  BinaryKernel::Plain fn_;
};

class PlainUnary final : public UnaryFunction {
 public:
  explicit PlainUnary(UnaryKernel::Plain fn) : fn_(fn) {}
  Value apply(const Value& operand) const override { return fn_(operand); }

 private:
  UnaryKernel::Plain fn_;
};

}  // namespace

BinaryKernel::BinaryKernel(Plain fn) : fn_(std::make_shared<const PlainBinary>(fn)) {}

UnaryKernel::UnaryKernel(Plain fn) : fn_(std::make_shared<const PlainUnary>(fn)) {}

// The closure holds its own copy of the handle, which shares the function and keeps it alive after
// this handle is gone. The twin is a new function object, so same() tells it apart from the
// original.
BinaryKernel BinaryKernel::swapped() const {
  return of([inner = *this](const Value& left, const Value& right) { return inner(right, left); });
}

}  // namespace zelk::ops
