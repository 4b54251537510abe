#pragma once

// How many times slower the program runs in this build: the sanitizers instrument every
// memory access, so a limit that says "within a second, not never" is scaled by this.
// The limits themselves stay what the program promises in a plain build.
#if defined(__SANITIZE_THREAD__)
#define TESSARO_TEST_SLOWDOWN 5
#elif defined(__SANITIZE_ADDRESS__)
#define TESSARO_TEST_SLOWDOWN 2
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARO_TEST_SLOWDOWN 5
#elif __has_feature(address_sanitizer)
#define TESSARO_TEST_SLOWDOWN 2
#endif
#endif
#ifndef TESSARO_TEST_SLOWDOWN
#define TESSARO_TEST_SLOWDOWN 1
#endif

constexpr int kSanitizerSlowdown = TESSARO_TEST_SLOWDOWN;
