/*
 * Checks where a block store places its objects, how it reuses their slots, and that construction
 * and destruction stay in balance. Item counts its live instances, so the tests can compare that
 * number with the store's own size, and object addresses show which slot a handle received.
 * Dropping a handle destroys the object and frees its slot for a later Make.
 */
#include "containers/BlockStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Cache-line aligned and larger than a pointer, like the titles the store holds.
struct alignas(64) Item {
  // The value constructor raises the count, but the destructor lowers it for copies too, so an
  // accidental copy would show as a count that is too low.
  static inline int alive = 0;
  std::string name;
  int value = 0;
  char pad[200] = {};

  Item(std::string n, int v) : name(std::move(n)), value(v) {
    // Throws before the count goes up: no destructor runs for an object whose constructor failed,
    // so counting first would leave the number one too high.
    if (v < 0) throw std::invalid_argument("negative");
    ++alive;
  }
  ~Item() { --alive; }
};

using Store = korvo::BlockStore<Item>;

TEST(BlockStore, ObjectsAcrossBlocksStayDistinctAlignedAndIntact) {
  const size_t n = Store::kFirstBlockSlots + 2 * Store::kHugeBlockSlots + 7;
  {
    Store store;
    // Declared after the store, so the handles are released first even when a failed ASSERT leaves
    // the scope early.
    std::vector<Store::Handle> items;
    std::set<const Item*> seen;
    for (size_t i = 0; i < n; ++i) {
      items.push_back(store.Make("item" + std::to_string(i), static_cast<int>(i)));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(items.back().get()) % alignof(Item), 0u);
      seen.insert(items.back().get());
    }
    EXPECT_EQ(seen.size(), n);
    EXPECT_EQ(store.size(), n);
    EXPECT_EQ(Item::alive, static_cast<int>(n));
    // Later blocks start on a huge-page boundary, and their slots follow one another.
    const Item* firstHuge = items[Store::kFirstBlockSlots].get();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(firstHuge) % Store::kHugeBlockBytes, 0u);
    EXPECT_EQ(items[Store::kFirstBlockSlots + 1].get(), firstHuge + 1);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(items[i]->value, static_cast<int>(i));
      ASSERT_EQ(items[i]->name, "item" + std::to_string(i));
    }
    items.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(Item::alive, 0);
  }
  EXPECT_EQ(Item::alive, 0);
}

TEST(BlockStore, ReleasedSlotsAreTakenAgainBeforeNewOnes) {
  Store store;
  std::vector<Store::Handle> items;
  for (int i = 0; i < 10; ++i) items.push_back(store.Make("x", i));
  const Item* third = items[3].get();
  const Item* fifth = items[5].get();
  items[3].reset();
  items[5].reset();
  EXPECT_EQ(store.size(), 8u);
  // Last released, first taken; the block's unused slots come after.
  auto a = store.Make("a", 1);
  auto b = store.Make("b", 2);
  auto c = store.Make("c", 3);
  EXPECT_EQ(a.get(), fifth);
  EXPECT_EQ(b.get(), third);
  // Slots 0 to 9 were taken in order and the two freed ones are in use again, so the third object
  // gets slot 10.
  EXPECT_EQ(c.get(), items[9].get() + 1);
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(store.capacity(), Store::kFirstBlockSlots);
}

TEST(BlockStore, ThrowingConstructorGivesItsSlotBack) {
  Store store;
  auto kept = store.Make("kept", 1);
  EXPECT_THROW(store.Make("bad", -1), std::invalid_argument);
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(Item::alive, 1);
  auto next = store.Make("next", 2);
  EXPECT_EQ(next.get(), kept.get() + 1);  // the slot the failed object had
}

#if defined(KORVO_BLOCK_STORE_ASAN)
TEST(BlockStoreDeathTest, UseAfterReleaseIsReported) {
  Store store;
  auto item = store.Make("gone", 1);
  Item* stale = item.get();
  item.reset();
  // The volatile read keeps the compiler from dropping the load that must fail.
  EXPECT_DEATH({ [[maybe_unused]] volatile int v = stale->value; }, "use-after-poison");
}
#endif

}  // namespace
