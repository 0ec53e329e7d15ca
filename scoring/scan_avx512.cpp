// The scan with the vector pre-test on 64 bytes at once (scan_avx512_lanes.h). Compiled with
// -mavx512bw; called only when the processor (and the system) has AVX-512 BW but not VBMI.
#include "scoring/scan_avx512_lanes.h"

void ScanAvx512(const ScanIndex& index, const unsigned char* text, const ScanCounters& counters) {
  ScanWith<Avx512Lanes>(index, text, 0, counters);
}

void ScanAvx512(const ScanIndex& index, const unsigned char* text, const ScanListener& listener) {
  ScanWith<Avx512Lanes>(index, text, 0, listener);
}
