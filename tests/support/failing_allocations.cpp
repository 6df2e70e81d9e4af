#include "tests/support/failing_allocations.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace vexa::testing_support {
namespace {

// Allocations of this many bytes or more fail on this thread.
thread_local std::size_t failingFrom = std::numeric_limits<std::size_t>::max();

void* Allocate(std::size_t bytes) {
  if (bytes >= failingFrom) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

LargeAllocationsFail::LargeAllocationsFail(std::size_t bytes) : saved_(failingFrom) {
  failingFrom = bytes;
}

LargeAllocationsFail::~LargeAllocationsFail() { failingFrom = saved_; }

}  // namespace vexa::testing_support

// Every form that a sanitizer's run-time would otherwise supply, so that
// memory from one is never handed back through another.
void* operator new(std::size_t bytes) { return vexa::testing_support::Allocate(bytes); }
void* operator new[](std::size_t bytes) { return vexa::testing_support::Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return vexa::testing_support::Allocate(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& nothrow) noexcept {
  return operator new(bytes, nothrow);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
