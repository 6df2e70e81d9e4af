// Makes large allocations fail on one thread, as when memory runs out, so
// that a test can watch what code does then. A test program that uses it
// links the library, which puts its own operator new and delete in place.
#pragma once

#include <cstddef>

namespace vexa::testing_support {

// While it lives, every allocation of `bytes` or more by operator new on the
// thread that made it throws std::bad_alloc; other threads allocate as usual.
class LargeAllocationsFail {
 public:
  explicit LargeAllocationsFail(std::size_t bytes);
  ~LargeAllocationsFail();
  LargeAllocationsFail(const LargeAllocationsFail&) = delete;
  LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;

 private:
  std::size_t saved_;
};

}  // namespace vexa::testing_support
