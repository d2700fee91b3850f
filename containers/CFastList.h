#pragma once
// A doubly linked list with an end sentinel, public nodes and iterators with identity, and the
// locked hand-off queue that delivers into it (producer threads append; one consumer takes
// everything queued by a buffer swap, so the lock is held only for constant time).
//
// Nodes are shared: `m_pNext` owns the next node, `m_pLast` is a plain back link. A list owns its
// linked nodes through the chain from its first node to its sentinel; callers may keep nodes they
// linked or read through front_ptr/back_ptr/get_ptr. Each linked node remembers the sentinel of
// its list, so erasing a node of another list, a detached node or an iterator without a node does
// nothing, and linking a node that is still linked is refused.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace korvo {

template <class Ty>
class CFastList {
 public:
  template <class V>
  struct CFastListNode {
    CFastListNode* m_pLast = nullptr;        // previous node; none for the first node
    std::shared_ptr<CFastListNode> m_pNext;  // next node; the sentinel after the last one
    V m_value{};

   private:
    friend class CFastList;
    const CFastListNode* m_pList = nullptr;  // sentinel of the list holding the node
  };
  using Node = CFastListNode<Ty>;
  using NodePtr = std::shared_ptr<Node>;

  // An iterator is a handle: copies designate and move together; begin() makes a new one.
  template <class V>
  class iterator {
   public:
    iterator() : state_(std::make_shared<State>()) {}
    explicit iterator(NodePtr node) : state_(std::make_shared<State>(State{std::move(node)})) {}

    // Moves this very iterator (and every copy of it) to the next node; the sentinel and an
    // iterator without a node stay where they are.
    iterator& operator++() {
      if (state_->node && state_->node->m_pNext) state_->node = state_->node->m_pNext;
      return *this;
    }
    // Postfix moves the operand too and returns it.
    iterator& operator++(int) { return ++*this; }

    const V& value() const { return state_->node->m_value; }
    V& value() { return state_->node->m_value; }
    const NodePtr& get_ptr() const { return state_->node; }

    friend bool operator==(const iterator& a, const iterator& b) {
      return a.state_->node == b.state_->node;
    }
    bool Equals(const iterator& other) const { return *this == other; }

   private:
    struct State {
      NodePtr node;
    };
    std::shared_ptr<State> state_;
  };
  using Iterator = iterator<Ty>;

  CFastList() : m_pEnd(std::make_shared<Node>()), m_pEndItera(m_pEnd) {
    m_pEnd->m_pLast = m_pEnd.get();
    m_pHeader = m_pEnd;
  }
  ~CFastList() {
    clear();
    m_pEnd->m_pLast = nullptr;
  }
  CFastList(const CFastList&) = delete;
  CFastList& operator=(const CFastList&) = delete;

  int32_t size() const { return m_nCount; }
  Ty front() const { return m_pHeader->m_value; }
  Ty back() const { return m_nCount > 0 ? m_pEnd->m_pLast->m_value : Ty{}; }
  const NodePtr& front_ptr() const { return m_pHeader; }
  // The sentinel itself; the last node is its m_pLast.
  const NodePtr& back_ptr() const { return m_pEnd; }

  void push_back(Ty value) {
    auto node = std::make_shared<Node>();
    node->m_value = std::move(value);
    Link(std::move(node));
  }
  // Links a caller's detached node; false (nothing changes) for a node that is still linked.
  bool push_back(NodePtr pNode) {
    if (!pNode || pNode->m_pList || pNode->m_pLast || pNode->m_pNext) return false;
    Link(std::move(pNode));
    return true;
  }

  void pop_front() {
    if (m_nCount > 0) Unlink(m_pHeader);
  }
  void pop_back() {
    if (m_nCount > 0) Unlink(Owning(m_pEnd->m_pLast));
  }

  void erase(const Iterator& itWhere) {
    const NodePtr& node = itWhere.get_ptr();
    if (itWhere == m_pEndItera || !node || node->m_pList != m_pEnd.get()) return;
    Unlink(NodePtr(node));
  }

  // Detaches every node, one at a time (a long chain is never destroyed recursively).
  void clear() {
    drain([](NodePtr&&) {});
  }

  // Detaches every node in order, handing each to `take` (which may keep it), then leaves the
  // list empty.
  template <class F>
  void drain(F&& take) {
    NodePtr node = std::move(m_pHeader);
    while (node && node != m_pEnd) {
      NodePtr next = std::move(node->m_pNext);
      node->m_pLast = nullptr;
      node->m_pList = nullptr;
      take(std::move(node));
      node = std::move(next);
    }
    m_pHeader = m_pEnd;
    m_pEnd->m_pLast = m_pEnd.get();
    m_nCount = 0;
  }

  // Constant time; no node moves, so iterators stay on their nodes.
  void swap(CFastList& other) {
    std::swap(m_pHeader, other.m_pHeader);
    std::swap(m_pEnd, other.m_pEnd);
    std::swap(m_pEndItera, other.m_pEndItera);
    std::swap(m_nCount, other.m_nCount);
  }

  Iterator begin() const { return Iterator(m_pHeader); }
  // The list's one end iterator, the same object at every call.
  const Iterator& end() const { return m_pEndItera; }

 private:
  NodePtr Owning(Node* raw) const {
    // The owning pointer of a linked node is held by its predecessor (or is m_pHeader).
    return raw->m_pLast ? raw->m_pLast->m_pNext : m_pHeader;
  }

  void Link(NodePtr node) {
    node->m_pList = m_pEnd.get();
    if (m_nCount == 0) {
      // The sentinel's reference moves along instead of being copied (no count traffic).
      node->m_pNext = std::move(m_pHeader);
      node->m_pLast = nullptr;
      m_pEnd->m_pLast = node.get();
      m_pHeader = std::move(node);
    } else {
      Node* last = m_pEnd->m_pLast;
      node->m_pNext = std::move(last->m_pNext);
      node->m_pLast = last;
      m_pEnd->m_pLast = node.get();
      last->m_pNext = std::move(node);
    }
    ++m_nCount;
  }

  // `node` is a linked node of this list; the caller's reference keeps it alive while it goes.
  void Unlink(NodePtr node) {
    NodePtr next = std::move(node->m_pNext);
    Node* prev = node->m_pLast;
    next->m_pLast = prev ? prev : (next == m_pEnd ? m_pEnd.get() : nullptr);
    if (prev) {
      prev->m_pNext = std::move(next);
    } else {
      m_pHeader = std::move(next);
    }
    node->m_pLast = nullptr;
    node->m_pList = nullptr;
    --m_nCount;
  }

  NodePtr m_pHeader;
  NodePtr m_pEnd;
  Iterator m_pEndItera;
  int32_t m_nCount = 0;
};

// The queue's lock: a mutex for critical sections of a few instructions under heavy contention.
// A thread that finds it taken spins reading it, backing off exponentially, so the holder keeps
// the lock's cache line and can take it again at once instead of each release moving the line
// to another core; after a bounded spin it sleeps on the lock word (a holder that was preempted
// is not spun on for long), and a release that finds sleepers wakes one. lock_eager is the
// consumer's way in: it spins without backing off, so it gets the lock soon after any release
// even while producers keep taking it, instead of waiting out a long run of pushes while its
// batch grows. Lockable, for std::lock_guard.
class HandOffLock {
 public:
  HandOffLock() = default;
  HandOffLock(const HandOffLock&) = delete;
  HandOffLock& operator=(const HandOffLock&) = delete;
  void lock() {
    if (!TryFree()) LockSlow(kMaxBackoff);
  }
  void lock_eager() {
    if (!TryFree()) LockSlow(1);
  }
  bool try_lock() {
    uint32_t expected = kFree;
    return state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kSleepers) state_.notify_one();
  }

 private:
  static constexpr uint32_t kFree = 0, kLocked = 1, kSleepers = 2;  // kSleepers: locked, and
                                                                    // someone may sleep on it
  // Pauses between two looks at most, and in all before sleeping.
  static constexpr int kMaxBackoff = 1024, kSpinBudget = 4096;

  // Reads first, so waiters share the line until it is free.
  bool TryFree() { return state_.load(std::memory_order_relaxed) == kFree && try_lock(); }
  static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
  }
  void LockSlow(int maxBackoff) {
    for (int spun = 0, backoff = 1; spun < kSpinBudget; spun += backoff) {
      for (int i = 0; i < backoff; ++i) CpuRelax();
      if (TryFree()) return;
      if (backoff < maxBackoff) backoff *= 2;
    }
    // Marked as having sleepers before sleeping, so the release that follows wakes one.
    while (state_.exchange(kSleepers, std::memory_order_acquire) != kFree)
      state_.wait(kSleepers, std::memory_order_relaxed);
  }

  std::atomic<uint32_t> state_{kFree};
};

// Hand-off queue: any number of producer threads push, one consumer takes batches with pop_list.
//
// Producers append bare values to a vector under the lock (a count test and one store, with the
// capacity kept from earlier batches); the consumer swaps that vector out in constant time and
// builds the list nodes for its batch outside the lock, reusing the nodes of its previous batch.
// So producers never allocate per value once the queue is warm and never wait on list building.
template <class Ty>
class CThreadFastList {
 public:
  using List = CFastList<Ty>;
  using NodePtr = typename List::NodePtr;

  // Appends unless nMaxCount > 0 and the queue already holds that many; a value that does not
  // fit is dropped and false is returned.
  bool push_back(Ty value, int32_t nMaxCount = 0) {
    std::lock_guard<HandOffLock> lock(m_Lock);
    if (nMaxCount > 0 && m_Pending.size() >= static_cast<size_t>(nMaxCount)) return false;
    m_Pending.push_back(std::move(value));
    if (m_Pending.size() == 1) m_bPending.store(true, std::memory_order_relaxed);
    return true;
  }

  // Empties sList, then gives it every queued value in arrival order and leaves the queue empty.
  // The lock is held for one vector swap. Nodes of the emptied batch that nobody else holds are
  // reused for the new one; a node the caller kept stays theirs and is never linked again.
  void pop_list(List& sList) {
    sList.drain([this](NodePtr&& node) {
      if (node.use_count() != 1 || m_Spare.size() >= kMaxSpareNodes) return;
      node->m_value = Ty{};
      m_Spare.push_back(std::move(node));
    });
    m_Batch.clear();  // keeps its capacity for the producers' next round
    // An empty queue is seen without taking the lock, so a consumer that polls does not compete
    // with the producers for it. A value pushed meanwhile simply goes with the next batch.
    if (!m_bPending.load(std::memory_order_relaxed)) return;
    {
      m_Lock.lock_eager();
      std::lock_guard<HandOffLock> lock(m_Lock, std::adopt_lock);
      m_Pending.swap(m_Batch);
      m_bPending.store(false, std::memory_order_relaxed);
    }
    for (Ty& value : m_Batch) {
      NodePtr node;
      if (!m_Spare.empty()) {
        node = std::move(m_Spare.back());
        m_Spare.pop_back();
      } else {
        node = std::make_shared<typename List::Node>();
      }
      node->m_value = std::move(value);
      sList.push_back(std::move(node));
    }
    m_Batch.clear();
  }

  // The queue's lock, offered to the game logic for its own hand-offs.
  HandOffLock& Lock() { return m_Lock; }

 private:
  // Spare nodes are bounded, so one burst does not keep its memory for good.
  static constexpr size_t kMaxSpareNodes = size_t{1} << 20;

  // What the producers touch sits together, on other cache lines than the consumer's own state.
  alignas(64) HandOffLock m_Lock;
  std::vector<Ty> m_Pending;            // under m_Lock: the queued values in arrival order
  alignas(64) std::vector<Ty> m_Batch;  // the consumer's: the batch being turned into nodes
  std::vector<NodePtr> m_Spare;         // the consumer's: emptied nodes for the next batch
  // Whether m_Pending holds values; written under m_Lock only when that changes (once a batch),
  // on a line of its own, so a consumer that polls an empty queue reads neither the lock's line
  // nor one that every push writes.
  alignas(64) std::atomic<bool> m_bPending{false};
};

}  // namespace korvo
