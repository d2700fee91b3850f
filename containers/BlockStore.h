#pragma once
// Objects of one type that are made and destroyed one at a time but kept close together: slots
// in a few large blocks, handed out in order, and a list of released slots that are taken again
// first. A pass that touches every object each frame then reads few pages. The first block is
// small, so a handful of objects cost what they would from the heap; every later block is one
// huge page (2 MiB, aligned, advised to the kernel as such), so tens of thousands of objects
// take a few TLB entries where objects spread over the heap took one or more each.
//
// Make() returns an owning handle; dropping it destroys the object and frees its slot. Every
// handle must be gone before the store, so an owner declares the store before whatever holds
// the handles. One thread at a time. Under AddressSanitizer a released slot is poisoned, so a
// use after release is still reported.

#include <sys/mman.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KORVO_BLOCK_STORE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVO_BLOCK_STORE_ASAN 1
#endif
#endif
#ifdef KORVO_BLOCK_STORE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace korvo {

template <class T>
class BlockStore {
  union Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
  };

 public:
  static constexpr size_t kFirstBlockSlots = 256;
  static constexpr size_t kHugeBlockBytes = size_t{2} << 20;
  // Slots in each block after the first (at least one, for types larger than a huge page).
  static constexpr size_t kHugeBlockSlots =
      sizeof(Slot) < kHugeBlockBytes ? kHugeBlockBytes / sizeof(Slot) : 1;

  struct Deleter {
    BlockStore* store = nullptr;
    void operator()(T* p) const noexcept { store->Destroy(p); }
  };
  using Handle = std::unique_ptr<T, Deleter>;

  BlockStore() = default;
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;
  ~BlockStore() {
    assert(live_ == 0 && "a handle outlived its store");
    for (Block& b : blocks_) FreeBlock(b);
  }

  template <class... Args>
  Handle Make(Args&&... args) {
    Slot* slot = TakeSlot();
    T* p = nullptr;
    try {
      p = ::new (static_cast<void*>(slot->bytes)) T(std::forward<Args>(args)...);
    } catch (...) {
      GiveBack(slot);
      throw;
    }
    ++live_;
    return Handle(p, Deleter{this});
  }

  size_t size() const { return live_; }  // live objects
  size_t capacity() const { return capacity_; }

 private:
  struct Block {
    Slot* slots = nullptr;
    size_t count = 0;
    size_t bytes = 0;
    bool mapped = false;  // a huge-page mapping, else from operator new
  };

  Slot* TakeSlot() {
    if (!released_.empty()) {
      Slot* slot = released_.back();
      released_.pop_back();
      Unpoison(slot, sizeof(Slot));
      return slot;
    }
    if (blocks_.empty() || used_ == blocks_.back().count) AddBlock();
    return &blocks_.back().slots[used_++];
  }

  // Never allocates: the list has room for every slot of every block.
  void GiveBack(Slot* slot) noexcept {
    released_.push_back(slot);
    Poison(slot, sizeof(Slot));
  }

  void Destroy(T* p) noexcept {
    p->~T();
    --live_;
    GiveBack(reinterpret_cast<Slot*>(p));
  }

  void AddBlock() {
    const bool first = blocks_.empty();
    Block b;
    b.count = first ? kFirstBlockSlots : kHugeBlockSlots;
    // Room first, so that nothing below can fail after the memory is taken.
    blocks_.reserve(blocks_.size() + 1);
    released_.reserve(capacity_ + b.count);
    if (first) {
      b.bytes = b.count * sizeof(Slot);
      b.slots = static_cast<Slot*>(::operator new(b.bytes, std::align_val_t(alignof(Slot))));
    } else {
      b.bytes = (b.count * sizeof(Slot) + kHugeBlockBytes - 1) / kHugeBlockBytes * kHugeBlockBytes;
      b.slots = static_cast<Slot*>(MapHugeAligned(b.bytes));
      b.mapped = true;
    }
    blocks_.push_back(b);
    capacity_ += b.count;
    used_ = 0;
  }

  // bytes (a multiple of the huge page size) at a huge-page boundary: map one huge page more,
  // then unmap the unaligned head and the tail.
  static void* MapHugeAligned(size_t bytes) {
    const size_t span = bytes + kHugeBlockBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (at + kHugeBlockBytes - 1) & ~(uintptr_t{kHugeBlockBytes} - 1);
    if (aligned > at) ::munmap(raw, aligned - at);
    const size_t tail = at + span - (aligned + bytes);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    // Advice only: without transparent huge pages the block is plain pages, still contiguous.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
  }

  static void FreeBlock(Block& b) noexcept {
    Unpoison(b.slots, b.bytes);
    if (b.mapped)
      ::munmap(b.slots, b.bytes);
    else
      ::operator delete(b.slots, std::align_val_t(alignof(Slot)));
  }

  static void Poison([[maybe_unused]] void* p, [[maybe_unused]] size_t n) noexcept {
#ifdef KORVO_BLOCK_STORE_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
  }
  static void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] size_t n) noexcept {
#ifdef KORVO_BLOCK_STORE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
  }

  std::vector<Block> blocks_;
  size_t used_ = 0;  // slots handed out of the last block
  size_t capacity_ = 0;
  size_t live_ = 0;
  std::vector<Slot*> released_;
};

}  // namespace korvo
