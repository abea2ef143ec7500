// What every fuzz target shares: the entry libFuzzer calls, and the check
// that turns a broken property into a crash, so that the fuzzer keeps the
// input and the replay test fails on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A property the target holds for every input. A failure prints where and
// what, then traps: under libFuzzer that is a crash with the input saved,
// in the replay driver a test that dies.
#define FUZZ_CHECK(condition)                                                         \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,       \
                   #condition);                                                       \
      __builtin_trap();                                                               \
    }                                                                                 \
  } while (0)

// Runs one input; returns 0, as libFuzzer wants.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
