/*
 * Installs a seccomp filter that makes one system call, matched by its number and the low 32 bits
 * of one argument, fail with a given errno. Every other call is let through.
 */
#include "tests/support/refused_call.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <iterator>

namespace vexa::testing_support {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kThisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kThisArchitecture = 0;
#endif

constexpr sock_filter Statement(std::uint16_t code, std::uint32_t k) { return {code, 0, 0, k}; }
constexpr sock_filter JumpIfEqual(std::uint32_t k, std::uint8_t skipIfEqual,
                                  std::uint8_t skipOtherwise) {
  return {BPF_JMP | BPF_JEQ | BPF_K, skipIfEqual, skipOtherwise, k};
}

}  // namespace

bool RefuseCall(const RefusedCall& call) {
  if (kThisArchitecture == 0) {
    return false;
  }
  // Both architectures keep an argument's lower half first.
  const auto argument = static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                                   sizeof(std::uint64_t) * call.argument);
  // Calls from another architecture pass. A different call number jumps 3 to the last allow. With
  // a matching number, a matching argument returns the error, and any other argument falls through
  // to allow.
  sock_filter program[] = {
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      JumpIfEqual(kThisArchitecture, 1, 0),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      JumpIfEqual(static_cast<std::uint32_t>(call.number), 0, 3),
      Statement(BPF_LD | BPF_W | BPF_ABS, argument),
      JumpIfEqual(call.value, 0, 1),
      Statement(BPF_RET | BPF_K,
                SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(call.error) & SECCOMP_RET_DATA)),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  // The kernel lets a process without privileges install a filter only once no-new-privileges is
  // set.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace vexa::testing_support
