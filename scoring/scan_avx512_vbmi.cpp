// The scan with the vector pre-test on 64 bytes at once (scan_avx512_lanes.h), its fingerprints of
// three deals looked up by whole byte. Compiled with -mavx512bw -mavx512vbmi; called only when the
// processor (and the system) has both.
#include "scoring/scan_avx512_lanes.h"

void ScanAvx512Vbmi(const ScanIndex& index, const unsigned char* text,
                    const ScanCounters& counters) {
  ScanWith<Avx512Lanes>(index, text, 0, counters);
}

void ScanAvx512Vbmi(const ScanIndex& index, const unsigned char* text,
                    const ScanListener& listener) {
  ScanWith<Avx512Lanes>(index, text, 0, listener);
}
