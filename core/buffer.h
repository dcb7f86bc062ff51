// buffer.h - Heap buffers that report exhausted memory as an absent buffer, never by throwing.
//
// A page needs the same large buffers as the page before it (bitmaps, work images, planes, the
// encoders' scratch), so released blocks of some size are kept and handed out again: after the
// first page a job takes no new memory from the system, and nothing is faulted in afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Buffers of at least this size are kept for the next page when released; smaller ones go back
// to the heap.
constexpr size_t kKeptBufferSmallest = 64 * 1024;

// Releases a buffer made by AllocBuffer, which may keep it for the next page.
struct BufferRelease {
  void operator()(uint8_t* data) const noexcept;
};
// A heap buffer of bytes; absent (nullptr) when it could not be had.
using ByteBuffer = std::unique_ptr<uint8_t[], BufferRelease>;

// Returns a new buffer of size bytes (contents not set), or an absent one when memory is short.
// The data is aligned to 64 bytes. fresh, when given, tells whether the memory is new to the
// process (not yet mapped in) rather than a block kept from before.
ByteBuffer AllocBuffer(size_t size, bool* fresh = nullptr);

// Releases the blocks kept for reuse (a long-running front end between jobs, or a test).
void ReleaseKeptBuffers();
// Bytes held in blocks kept for reuse.
size_t KeptBufferBytes();

// Test seam: make the n-th AllocBuffer call from now on fail (1 = the next one); 0 turns it off.
void FailNthAllocationForTest(int n);
// Test seam: the number of AllocBuffer calls so far, so that a test can fail each in turn.
uint64_t AllocationsForTest();
