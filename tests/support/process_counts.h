// What this process holds, as the kernel counts it, and waiting for a count
// to come right, for the tests of bounds on threads and descriptors.
#pragma once

#include <functional>

namespace vexa::testing_support {

int ThreadCount();
long DescriptorCount();

// Whether `done` comes to hold, looking again and again; false only after a
// wait so long that it can mean nothing but a fault.
bool Eventually(const std::function<bool()>& done);

}  // namespace vexa::testing_support
