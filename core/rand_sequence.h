// rand_sequence.h - The dither noise: the C library's rand() sequence, drawn without its lock.
//
// The resin black dither takes one rand() per pixel from a generator that is never seeded, so
// that a job always gets the same dots, and the sequence runs on from page to page and side to
// side. The C library's rand() takes a lock on every call; this is the same sequence (the
// unseeded glibc generator, the additive feedback generator x[n] = x[n-3] + x[n-31] modulo 2^32
// whose outputs are x[n] >> 1), drawn a row at a time, and stretches whose values nobody needs
// are jumped over without drawing them.
#pragma once

#include <cstddef>
#include <cstdint>

// Stores the next count values that rand() would return.
void DrawRandValues(int32_t* values, size_t count);
// Moves the sequence on by count values, as if they had been drawn.
void SkipRandValues(uint64_t count);
// Starts the sequence again as srand(seed) starts rand(); the unseeded sequence is seed 1.
void SeedRandValues(unsigned seed);
