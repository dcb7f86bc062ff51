// rand_sequence.cpp - The C library's rand() sequence, drawn a row at a time or jumped over.
#include "rand_sequence.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

// glibc's default generator: 31 words of state, the newest value the sum of the values 3 and 31
// places back.
constexpr int kDegree = 31;
constexpr int kSeparation = 3;
// srandom() throws the first 310 values away.
constexpr uint64_t kSeedDiscards = 10 * kDegree;
// Shorter stretches are stepped through; longer ones are jumped over.
constexpr uint64_t kJumpFrom = 4096;
constexpr size_t kChunk = 1024;

struct Generator {
  uint32_t state[kDegree];
  int front;             // the slot of the oldest value, which the next value replaces
  uint64_t pending = 0;  // values skipped and not yet stepped over
};

// 'Seed()' - The state that srandom(seed) leaves, computed as the C library computes it.
void Seed(Generator* g, unsigned seed) {
  if (seed == 0) seed = 1;
  g->state[0] = seed;
  int32_t word = static_cast<int32_t>(seed);
  for (int i = 1; i < kDegree; ++i) {
    const long hi = word / 127773;
    const long lo = word % 127773;
    word = static_cast<int32_t>(16807 * lo - 2836 * hi);
    if (word < 0) word += 2147483647;
    g->state[i] = static_cast<uint32_t>(word);
  }
  g->front = kSeparation;
  g->pending = kSeedDiscards;
}

// The generator and its lock: never destroyed, as a page may still be converted at exit.
struct Sequence {
  std::mutex mutex;
  Generator generator;
  Sequence() { Seed(&generator, 1); }
};

// 'TheSequence()' - The one dither noise sequence of the process, with its lock.
Sequence& TheSequence() {
  static Sequence* sequence = new Sequence;
  return *sequence;
}

// 'Unroll()' - The state as a window of the last 31 values, oldest first.
void Unroll(const Generator& g, uint32_t* window) {
  for (int j = 0; j < kDegree; ++j) window[j] = g.state[(g.front + j) % kDegree];
}

// 'Roll()' - Start the generator's ring afresh from a window of 31 values.
void Roll(Generator* g, const uint32_t* window) {
  std::memcpy(g->state, window, sizeof g->state);
  g->front = 0;
}

// 'Draw()' - Draws count values into out (or only steps when out is null).
void Draw(Generator* g, int32_t* out, uint64_t count) {
  uint32_t buffer[kDegree + kChunk];
  Unroll(*g, buffer);
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, kChunk));
    for (size_t i = 0; i < n; ++i)
      buffer[kDegree + i] = buffer[i] + buffer[i + kDegree - kSeparation];
    if (out != nullptr) {
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(buffer[kDegree + i] >> 1);
      out += n;
    }
    std::memmove(buffer, buffer + n, kDegree * sizeof(uint32_t));
    count -= n;
  }
  Roll(g, buffer);
}

// Polynomials modulo x^31 - x^28 - 1, the generator's own: the value k places after a window is
// the window's values weighted by the coefficients of x^k modulo it. Arithmetic modulo 2^32.
using Poly = std::array<uint32_t, kDegree>;

// 'Multiply()' - The product of two polynomials modulo the generator's feedback polynomial.
Poly Multiply(const Poly& a, const Poly& b) {
  uint32_t product[2 * kDegree - 1] = {};
  for (int i = 0; i < kDegree; ++i)
    for (int j = 0; j < kDegree; ++j) product[i + j] += a[i] * b[j];
  // x^k = x^(k-3) + x^(k-31) for k >= 31, from the top down.
  for (int k = 2 * kDegree - 2; k >= kDegree; --k) {
    product[k - kSeparation] += product[k];
    product[k - kDegree] += product[k];
  }
  Poly result;
  std::copy(product, product + kDegree, result.begin());
  return result;
}

// 'TimesX()' - A polynomial times x, modulo the generator's feedback polynomial.
Poly TimesX(const Poly& a) {
  Poly result;
  const uint32_t top = a[kDegree - 1];
  for (int i = kDegree - 1; i > 0; --i) result[i] = a[i - 1];
  result[0] = top;
  result[kDegree - kSeparation] += top;
  return result;
}

// 'Jump()' - Moves the sequence on by count values without drawing them.
void Jump(Generator* g, uint64_t count) {
  Poly power{};
  power[0] = 1;
  Poly square{};
  square[1] = 1;
  for (uint64_t n = count; n > 0; n >>= 1) {
    if (n & 1) power = Multiply(power, square);
    if (n > 1) square = Multiply(square, square);
  }
  uint32_t window[kDegree];
  Unroll(*g, window);
  uint32_t next[kDegree];
  for (int j = 0; j < kDegree; ++j) {
    uint32_t value = 0;
    for (int i = 0; i < kDegree; ++i) value += power[i] * window[i];
    next[j] = value;
    power = TimesX(power);
  }
  Roll(g, next);
}

// 'Settle()' - Move the generator over the values skipped so far, jumping over long stretches.
void Settle(Generator* g) {
  if (g->pending >= kJumpFrom)
    Jump(g, g->pending);
  else if (g->pending > 0)
    Draw(g, nullptr, g->pending);
  g->pending = 0;
}

}  // namespace

// 'DrawRandValues()' - Store the next count values that rand() would return.
void DrawRandValues(int32_t* values, size_t count) {
  Sequence& sequence = TheSequence();
  std::lock_guard<std::mutex> lock(sequence.mutex);
  Settle(&sequence.generator);
  Draw(&sequence.generator, values, count);
}

// 'SkipRandValues()' - Move the sequence on by count values without drawing them.
void SkipRandValues(uint64_t count) {
  Sequence& sequence = TheSequence();
  std::lock_guard<std::mutex> lock(sequence.mutex);
  sequence.generator.pending += count;
}

// 'SeedRandValues()' - Start the sequence again as srand(seed) starts rand().
void SeedRandValues(unsigned seed) {
  Sequence& sequence = TheSequence();
  std::lock_guard<std::mutex> lock(sequence.mutex);
  Seed(&sequence.generator, seed);
}
