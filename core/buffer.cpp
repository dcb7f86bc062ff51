// buffer.cpp - Heap buffers for pages, planes and jobs, with released blocks kept for reuse.
#include "buffer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELTO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELTO_ADDRESS_SANITIZER 1
#endif
#ifdef ZELTO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Each block starts with a header of one cache line that holds its capacity, so that the data
// after it is aligned for the vector code and the release knows the block's size.
constexpr size_t kAlignment = 64;
constexpr size_t kHeaderSize = 64;
// Blocks below this size go straight back to the heap, which keeps such sizes well.
constexpr size_t kKeptSmallest = kKeptBufferSmallest;
// A kept block is handed out for a request of at least half its capacity.
constexpr size_t kMostWaste = 2;
// More than a job ever holds at once; beyond it released blocks are given back.
constexpr size_t kMostKeptBytes = 256u << 20;
constexpr size_t kCapacityStep = 4096;

struct BlockHeader {
  size_t capacity;
};

// The blocks kept for reuse. Never destroyed: buffers held in other static objects may still be
// released at exit.
struct Keeper {
  std::mutex mutex;
  // Block starts (not the data after the header), so that leak checkers see them as held.
  std::vector<uint8_t*> blocks;
  size_t bytes = 0;
};

// 'Kept()' - The keeper of released blocks, made once and never destroyed.
Keeper& Kept() {
  static Keeper* keeper = new Keeper;
  return *keeper;
}

std::atomic<int> g_fail_countdown{0};
std::atomic<uint64_t> g_allocations{0};

// 'Poison()' - With AddressSanitizer, the unused tail of a block and every kept block are poisoned,
// so that a buffer taken from a larger kept block still ends where it was asked to.
void Poison([[maybe_unused]] const void* p, [[maybe_unused]] size_t size) {
#ifdef ZELTO_ADDRESS_SANITIZER
  __asan_poison_memory_region(p, size);
#endif
}

// 'Unpoison()' - Mark a region usable again for AddressSanitizer.
void Unpoison([[maybe_unused]] const void* p, [[maybe_unused]] size_t size) {
#ifdef ZELTO_ADDRESS_SANITIZER
  __asan_unpoison_memory_region(p, size);
#endif
}

// 'Capacity()' - The capacity of the block whose data starts at data, from its header.
size_t Capacity(const uint8_t* data) {
  const uint8_t* head = data - kHeaderSize;
  Unpoison(head, sizeof(BlockHeader));
  const size_t capacity = reinterpret_cast<const BlockHeader*>(head)->capacity;
  Poison(head, sizeof(BlockHeader));
  return capacity;
}

// 'NewBlock()' - A new aligned block of capacity bytes after its header; nullptr without memory.
uint8_t* NewBlock(size_t capacity) {
  void* raw = ::operator new (kHeaderSize + capacity, std::align_val_t{kAlignment}, std::nothrow);
  if (raw == nullptr) return nullptr;
  reinterpret_cast<BlockHeader*>(raw)->capacity = capacity;
  Poison(raw, kHeaderSize);
  return static_cast<uint8_t*>(raw) + kHeaderSize;
}

// 'DeleteBlock()' - Give a block back to the heap.
void DeleteBlock(uint8_t* data, size_t capacity) {
  uint8_t* raw = data - kHeaderSize;
  Unpoison(raw, kHeaderSize + capacity);
  ::operator delete (raw, std::align_val_t{kAlignment});
}

// 'TakeKept()' - The smallest kept block that fits size without wasting more than half of it, taken
// out of the keeper; nullptr when none fits. Of blocks alike the one released last is taken: a page
// asks for its buffers in the order it released them in reverse, so each buffer gets back the block
// it had, mapped in as far as it used it.
uint8_t* TakeKept(size_t size) {
  Keeper& keeper = Kept();
  std::lock_guard<std::mutex> lock(keeper.mutex);
  size_t best = keeper.blocks.size();
  size_t best_capacity = 0;
  for (size_t i = 0; i < keeper.blocks.size(); ++i) {
    const size_t capacity = Capacity(keeper.blocks[i] + kHeaderSize);
    if (capacity < size || capacity > kMostWaste * size) continue;
    if (best == keeper.blocks.size() || capacity <= best_capacity) {
      best = i;
      best_capacity = capacity;
    }
  }
  if (best == keeper.blocks.size()) return nullptr;
  uint8_t* data = keeper.blocks[best] + kHeaderSize;
  keeper.blocks.erase(keeper.blocks.begin() + static_cast<ptrdiff_t>(best));
  keeper.bytes -= best_capacity;
  return data;
}

// 'Keep()' - Keeps a released block for reuse; false when the keeper is full.
bool Keep(uint8_t* data, size_t capacity) {
  Keeper& keeper = Kept();
  std::lock_guard<std::mutex> lock(keeper.mutex);
  if (keeper.bytes + capacity > kMostKeptBytes) return false;
  keeper.blocks.push_back(data - kHeaderSize);
  keeper.bytes += capacity;
  Poison(data, capacity);
  return true;
}

}  // namespace

// 'BufferRelease::operator()' - Release a buffer: keep a large block for the next page, else free
// it.
void BufferRelease::operator()(uint8_t* data) const noexcept {
  if (data == nullptr) return;
  const size_t capacity = Capacity(data);
  if (capacity >= kKeptSmallest && Keep(data, capacity)) return;
  DeleteBlock(data, capacity);
}

// 'AllocBuffer()' - A new buffer of size bytes, or none when memory (or the test seam) says so.
ByteBuffer AllocBuffer(size_t size, bool* fresh) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (fresh != nullptr) *fresh = true;
  if (g_fail_countdown.load(std::memory_order_relaxed) > 0 &&
      g_fail_countdown.fetch_sub(1, std::memory_order_relaxed) == 1)
    return nullptr;
  if (size == 0) size = 1;
  uint8_t* data = nullptr;
  if (size >= kKeptSmallest) {
    data = TakeKept(size);
    if (data != nullptr && fresh != nullptr) *fresh = false;
    if (data == nullptr) {
      const size_t capacity = (size + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
      data = NewBlock(capacity);
      if (data != nullptr) Poison(data, capacity);
    }
  } else {
    data = NewBlock(size);
  }
  if (data != nullptr) Unpoison(data, size);
  return ByteBuffer(data);
}

// 'ReleaseKeptBuffers()' - Give every kept block back to the heap.
void ReleaseKeptBuffers() {
  Keeper& keeper = Kept();
  std::lock_guard<std::mutex> lock(keeper.mutex);
  for (uint8_t* block : keeper.blocks) {
    uint8_t* data = block + kHeaderSize;
    DeleteBlock(data, Capacity(data));
  }
  keeper.blocks.clear();
  keeper.bytes = 0;
}

// 'KeptBufferBytes()' - The bytes held in kept blocks.
size_t KeptBufferBytes() {
  Keeper& keeper = Kept();
  std::lock_guard<std::mutex> lock(keeper.mutex);
  return keeper.bytes;
}

// 'FailNthAllocationForTest()' - Make the n-th request from now on fail; 0 turns it off.
void FailNthAllocationForTest(int n) {
  g_fail_countdown.store(n, std::memory_order_relaxed);
}

// 'AllocationsForTest()' - The number of requests so far.
uint64_t AllocationsForTest() {
  return g_allocations.load(std::memory_order_relaxed);
}
