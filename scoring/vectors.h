// Which vector instructions the scoring core uses: the widest that the processor has, chosen
// once at start-up. Tests force the narrower ones so that every build of the scan and of the
// normalization is held to the same results.
#pragma once

// Narrower to the right: kWidest picks the widest available; k64Vbmi is AVX-512 BW with VBMI
// (byte permutes: the scan's fingerprints by whole byte, and the normalization where the processor
// has VBMI2 too, see ActiveByteCompress), k64 is AVX-512 BW (the scan; the normalization uses
// SSSE3 from here down to k16), k32 is AVX2, k16 is SSSE3, kNone is plain code that runs
// anywhere.
enum class Vectors { kWidest, k64Vbmi, k64, k32, k16, kNone };

// Uses `vectors`, or the widest the processor has when that is narrower. Affects every scan and
// normalization in the process; call it only while no other thread scores.
void UseVectors(Vectors vectors);

// The vectors in use: k64Vbmi, k64, k32, k16 or kNone, never kWidest.
Vectors ActiveVectors();

// Whether the normalization's AVX-512 pass is in use: k64Vbmi, on a processor that has the byte
// compress of AVX-512 VBMI2 too (without it the normalization uses SSSE3).
bool ActiveByteCompress();
