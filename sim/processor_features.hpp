#pragma once

// What the x86 processor offers the vector kernels. With glibc the answer is
// what the C library found when the program started; asking the processor
// again (CPUID) costs a trip to the hypervisor on a virtual machine, at every
// start of the program.

#if defined(__x86_64__) || defined(__i386__)
// (glibc's header declares _Bool in C++, which clang does not take.)
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define KIRASO_FEATURES_FROM_LIBC 1
#else
#define KIRASO_FEATURES_FROM_LIBC 0
#endif

namespace kiraso {

// AVX2 usable: the processor has it and the system saves its registers.
inline bool ProcessorHasAvx2() {
#if KIRASO_FEATURES_FROM_LIBC
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#endif
}

// AVX2 with POPCNT and BMI2, for the counting kernel.
inline bool ProcessorHasAvx2PopcntBmi2() {
#if KIRASO_FEATURES_FROM_LIBC
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI2);
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2");
#endif
}

}  // namespace kiraso

#undef KIRASO_FEATURES_FROM_LIBC
#endif
