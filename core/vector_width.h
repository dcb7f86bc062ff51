// vector_width.h - Whether the conversion uses 32-byte vectors (AVX2) where the processor has them.
//
// The build targets the x86-64 baseline, whose vectors (SSE2) take 16 bytes. The plane encoder
// and heat compensation also carry AVX2 code, chosen at run time on processors that have it;
// both kinds give the same bytes. ZELTO_VECTORS=sse2 keeps to the baseline.
#pragma once

// True when the AVX2 code runs.
bool UseWideVectors();

// Test seam: choose the vector code (false: the baseline only; true: AVX2 where the processor
// has it).
void SetWideVectorsForTest(bool wide);
