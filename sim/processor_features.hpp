#pragma once

// What the x86 processor offers the vector kernels. With glibc the answer is
// what the C library found when the program started; asking the processor
// again (CPUID) costs a trip to the hypervisor on a virtual machine, at every
// start of the program.

#if defined(__x86_64__) || defined(__i386__)
// (glibc's header declares _Bool in C++, which clang does not take.)
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define KIRASO_HAS_FEATURE(libcName, builtinName) CPU_FEATURE_ACTIVE(libcName)
#else
#define KIRASO_HAS_FEATURE(libcName, builtinName) (__builtin_cpu_init(), __builtin_cpu_supports(builtinName))
#endif

namespace kiraso {

// AVX2 usable: the processor has it and the system saves its registers.
inline bool ProcessorHasAvx2() { return KIRASO_HAS_FEATURE(AVX2, "avx2"); }

// AVX2 with POPCNT and BMI2, for the counting kernel.
inline bool ProcessorHasAvx2PopcntBmi2() {
  return ProcessorHasAvx2() && KIRASO_HAS_FEATURE(POPCNT, "popcnt") && KIRASO_HAS_FEATURE(BMI2, "bmi2");
}

}  // namespace kiraso

#undef KIRASO_HAS_FEATURE
#endif
