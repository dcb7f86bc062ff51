// vector_width.h - Which instruction set the vector kernels run on.
//
// The kernels (bit_planes.cpp, heat_rows.cpp, dye_rows.cpp) are written once with Google
// Highway, and the plain loops of plain_rows.cpp once as ordinary C++; each is compiled for every
// instruction set Highway knows on the architecture and run with the widest the processor has.
// ZELTO_VECTORS=baseline keeps them to the build's baseline (x86-64's first vectors, or NEON),
// for a comparison or a processor that misbehaves; every choice gives the same bytes.
#pragma once

// Applies ZELTO_VECTORS on the first call of a run; the kernels call it before they dispatch.
void ChooseVectorsOnce();

// True when the kernels may take the widest instruction set of the processor.
bool UseWideVectors();

// Test seam: choose the vector code (false: the baseline only; true: the widest the processor
// has).
void SetWideVectorsForTest(bool wide);
