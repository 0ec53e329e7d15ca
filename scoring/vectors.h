// Which vector instructions the scoring core uses: the widest that the processor has, chosen
// once at start-up. Tests force the narrower ones so that every build of the scan and of the
// normalization is held to the same results.
#pragma once

// Narrower to the right: kWidest picks the widest available; k64 is AVX-512 BW (the scan; the
// normalization too where the processor has VBMI and VBMI2, see ActiveByteCompress), k32 is AVX2,
// k16 is SSSE3 (the normalization uses SSSE3 from k32 down to here), kNone is plain code that
// runs anywhere.
enum class Vectors { kWidest, k64, k32, k16, kNone };

// Uses `vectors`, or the widest the processor has when that is narrower. Affects every scan and
// normalization in the process; call it only while no other thread scores.
void UseVectors(Vectors vectors);

// The vectors in use: k64, k32, k16 or kNone, never kWidest.
Vectors ActiveVectors();

// Whether the normalization's AVX-512 pass is in use: k64, on a processor that has the byte
// permutes and compress of AVX-512 VBMI and VBMI2 too (k64 without them normalizes with SSSE3).
bool ActiveByteCompress();
