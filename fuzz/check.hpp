#pragma once
// The fuzz targets' one assertion: a broken invariant stops the run as a crash, which libFuzzer
// records with the input that caused it.
#include <cstdio>

#define ZB_FUZZ_CHECK(cond)                                                               \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
      __builtin_trap();                                                                   \
    }                                                                                     \
  } while (0)
