#pragma once

// Hot loops get an FMA build chosen at run time where the compiler supports it. Sanitizer
// builds go without: the run-time choice happens before the sanitizer's runtime is ready
// (the thread sanitizer crashes at load).
#if defined(__x86_64__) && !defined(__clang__) && !defined(TESSARO_NO_MULTIVERSION)
#define TESSARO_MULTIVERSION __attribute__((target_clones("fma", "default")))
#else
#define TESSARO_MULTIVERSION
#endif
