// fuzz_prn_reader.cpp - Fuzz entry for the PRN reader: any byte stream, as zeltoprn reads files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "prn_reader.h"

// 'LLVMFuzzerTestOneInput()' - Read the input as a PRN stream; a stream taken as valid must
// describe only bytes it holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<PrnJob> jobs;
  PrnError error;
  if (!ReadPrnStream(data, size, &jobs, &error)) {
    if (error.offset > size) abort();
    return 0;
  }
  for (const PrnJob& job : jobs) {
    if (job.offset >= size) abort();
    for (const PrnTrack& track : job.tracks) {
      if (track.offset >= size || track.text.size() != track.text_length) abort();
    }
    for (const PrnPlane& plane : job.planes) {
      if (plane.offset >= size) abort();
      size_t pixels = plane.decoded ? size_t{job.rows} * job.columns : 0;
      if (plane.pixels.size() != pixels) abort();
    }
  }
  return 0;
}
