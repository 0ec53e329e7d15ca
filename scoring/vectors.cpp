// The choice of vector instructions for the scoring core.
#include "scoring/vectors.h"

#include <algorithm>

namespace {

Vectors WidestVectors() {
  __builtin_cpu_init();
  // The built-in asks the system too: it must save the registers that AVX-512 uses.
  if (__builtin_cpu_supports("avx512bw")) {
    return __builtin_cpu_supports("avx512vbmi") ? Vectors::k64Vbmi : Vectors::k64;
  }
  if (__builtin_cpu_supports("avx2")) return Vectors::k32;
  if (__builtin_cpu_supports("ssse3")) return Vectors::k16;
  return Vectors::kNone;
}

bool HasByteCompress() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512vbmi2");
}

// Chosen on first use, so that scoring during static initialization finds it set.
Vectors& Current() {
  static Vectors vectors = WidestVectors();
  return vectors;
}

}  // namespace

void UseVectors(Vectors vectors) { Current() = std::max(vectors, WidestVectors()); }

Vectors ActiveVectors() { return Current(); }

bool ActiveByteCompress() {
  static const bool has = HasByteCompress();
  return has && ActiveVectors() == Vectors::k64Vbmi;
}
