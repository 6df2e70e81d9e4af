// A system call that the kernel refuses with an error of the test's choice,
// so that a test sees a failure that only a rare file system or an exhausted
// system would give, through the program's own calls.
#pragma once

#include <cstdint>

namespace vexa::testing_support {

// The calls of number `number` (SYS_...) whose argument `argument` (0-based)
// is `value` in its lower 32 bits.
struct RefusedCall {
  long number;
  int argument;
  std::uint32_t value;
  int error;  // what errno then reads
};

// From now on, every such call of this process fails with its error without
// being made; false when the system cannot filter calls. Lasts as long as
// the process, so a test calls it in RunForked.
bool RefuseCall(const RefusedCall& call);

}  // namespace vexa::testing_support
