// buffer.h - Heap buffers that report exhausted memory as an absent buffer, never by throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// A heap buffer of bytes; absent (nullptr) when it could not be had.
using ByteBuffer = std::unique_ptr<uint8_t[]>;

// Returns a new buffer of size bytes (contents not set), or an absent one when memory is short.
ByteBuffer AllocBuffer(size_t size);

// Test seam: make the n-th AllocBuffer call from now on fail (1 = the next one); 0 turns it off.
void FailNthAllocationForTest(int n);
// Test seam: the number of AllocBuffer calls so far, so that a test can fail each in turn.
uint64_t AllocationsForTest();
