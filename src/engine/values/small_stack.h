// A stack that keeps its first few entries inline, for the walks over nested
// values: shallow values need no allocation, deep ones no call stack.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace zelk::values::detail {

template <class T, size_t N>
class SmallStack {
 public:
  bool empty() const { return size_ == 0; }
  T& top() { return size_ <= N ? inline_[size_ - 1] : overflow_[size_ - N - 1]; }
  void push(const T& item) {
    if (size_ < N)
      inline_[size_] = item;
    else
      overflow_.push_back(item);
    ++size_;
  }
  void pop() {
    if (size_ > N) overflow_.pop_back();
    --size_;
  }

 private:
  std::array<T, N> inline_{};
  std::vector<T> overflow_;
  size_t size_ = 0;
};

}  // namespace zelk::values::detail
