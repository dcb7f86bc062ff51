// prn_reader_bench.cpp - Speed of reading and checking PRN jobs back (the tests and zeltoprn
// decode every plane of every job they look at). Run by hand: build/bench/prn_reader_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "plane_encoder.h"
#include "prn_reader.h"

namespace {

// 'Put()' - Append the low bytes of value to out, low byte first.
void Put(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// 'CardJob()' - A one-sided YMCKO card of 648 x 1016 pixels: smooth dye ramps, a noisy photo-like
// patch, resin black bars and a full overlay, coded by the driver's own plane encoder.
std::vector<uint8_t> CardJob() {
  const int32_t width = 648, height = 1016;
  std::vector<uint8_t> job = {'C', 'P', 2, 0};
  Put(&job, 0, 4);
  Put(&job, 0, 2);
  Put(&job, 0x1F, 2);
  Put(&job, 0, 4);
  Put(&job, height, 2);
  Put(&job, width, 2);
  uint32_t seed = 1;
  for (uint8_t panel : {0x01, 0x02, 0x04, 0x08, 0x10}) {
    std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t v = 0;
        if (panel == 0x10) {
          v = 255;
        } else if (panel == 0x08) {
          v = (y / 12) % 2 && x % 40 < 30 && y > 700 ? 255 : 0;
        } else if (y < 300) {
          v = static_cast<uint8_t>((x * panel * 97 / width) & 0xFF);
        } else if (y < 600) {
          seed = seed * 1103515245u + 12345u;
          v = static_cast<uint8_t>(seed >> 24);
        }
        plane[static_cast<size_t>(y) * width + x] = v;
      }
    }
    std::vector<uint8_t> coded(EncodeBufferSize(width, height));
    const int32_t length = EncodePlane(coded.data(), plane.data(), width, height);
    job.insert(job.end(), {panel, 0, 0, 0});
    Put(&job, static_cast<uint32_t>(length), 4);
    job.insert(job.end(), coded.begin(), coded.begin() + length);
  }
  const uint32_t total = static_cast<uint32_t>(job.size());
  for (int i = 0; i < 4; ++i) job[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return job;
}

// 'BM_ReadColourCard()' - Time reading and checking the colour card back, every plane decoded.
void BM_ReadColourCard(benchmark::State& state) {
  const std::vector<uint8_t> bytes = CardJob();
  for (auto _ : state) {
    std::vector<PrnJob> jobs;
    PrnError error;
    if (!ReadPrnStream(bytes.data(), bytes.size(), &jobs, &error)) {
      state.SkipWithError(error.reason.c_str());
      break;
    }
    benchmark::DoNotOptimize(jobs.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  state.counters["planes_per_s"] = benchmark::Counter(5.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadColourCard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
