// A hash map from a pair of 32-bit labels to a 64-bit count, open addressing with linear
// probing. Cleared between uses without giving its memory back, so that the analysis of
// one output step after another allocates only when the structure grows.
// Invariant: the number of entries stays below half the capacity (a power of two).
#pragma once

#include <cstdint>
#include <vector>

namespace mc {

class PairMap {
 public:
  explicit PairMap(uint64_t salt = 0) : salt_(salt * 0x9e3779b97f4a7c15ull) {}
  void setSalt(uint64_t salt) {
    clear();
    slots_.clear();
    salt_ = salt * 0x9e3779b97f4a7c15ull;
  }
  static uint64_t key(uint32_t first, uint32_t second) {
    return (static_cast<uint64_t>(first) << 32) | second;
  }
  static uint32_t first(uint64_t k) { return static_cast<uint32_t>(k >> 32); }
  static uint32_t second(uint64_t k) { return static_cast<uint32_t>(k); }

  void clear() {
    if (size_ == 0) return;
    for (auto& s : slots_) s.key = kEmpty;
    size_ = 0;
  }
  // Adds `n` to the count of `k`, making the entry when it is new.
  void add(uint64_t k, int64_t n) { at(k) += n; }
  // The count of `k`, made 0 when it is new; valid until the next new entry.
  int64_t& at(uint64_t k) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(k) & mask;
    while (true) {
      Slot& s = slots_[i];
      if (s.key == k) return s.count;
      if (s.key == kEmpty) {
        s.key = k;
        s.count = 0;
        ++size_;
        return s.count;
      }
      i = (i + 1) & mask;
    }
  }
  std::size_t size() const { return size_; }
  std::size_t heldBytes() const { return slots_.capacity() * sizeof(Slot); }
  template <class F>
  void forEach(F&& f) const {
    for (const Slot& s : slots_)
      if (s.key != kEmpty) f(s.key, s.count);
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Slot {
    uint64_t key = kEmpty;
    int64_t count = 0;
  };
  // A full 64-bit mix of the key and the map's own salt: maps filled from one another
  // then place the same keys in unrelated orders, which keeps linear probing short.
  std::size_t hash(uint64_t k) const {
    k += salt_;
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    size_ = 0;
    for (const Slot& s : old)
      if (s.key != kEmpty) add(s.key, s.count);
  }
  uint64_t salt_;
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace mc
