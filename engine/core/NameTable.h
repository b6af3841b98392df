#pragma once
// Tables by name for entries that live long, many at once, and go one at a time (held bundles and
// assets): one lookup of the name reaches the entry, and each entry remembers its slot, so erasing
// it is no search and re-hashes nothing. Open addressing over (hash, entry) slots with linear
// probing; an erased slot is marked and reclaimed when the table is rebuilt (at most every
// size-many erases, so the rebuild costs a constant per erase).
//
// NameIndex indexes items that live elsewhere (Access gives an item's name and its slot field);
// NameTable<V> owns its entries, each one block with its name inside, and reads like a map.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

// Names compared byte for byte.
struct ExactName {
  static uint64_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
  static bool equal(std::string_view a, std::string_view b) { return a == b; }
};

// Names compared with ASCII letters folded to lower case (paths; never the process locale).
struct FoldedName {
  static unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }
  static uint64_t hash(std::string_view s) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
    for (unsigned char c : s) h = (h ^ fold(c)) * 1099511628211ull;
    return h;
  }
  static bool equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
};

inline constexpr uint32_t kNoSlot = UINT32_MAX;

// Access: static std::string_view name(const Item&); static uint32_t& slot(Item&);
// static uint64_t hash(std::string_view); static bool equal(std::string_view, std::string_view).
template <class Item, class Access>
class NameIndex {
 public:
  NameIndex() = default;
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return cap_; }
  // The item in slot i, null for an empty or erased one (for walks over the table).
  Item* at(size_t i) const { return live(slots_[i].item) ? slots_[i].item : nullptr; }

  Item* find(std::string_view name) const { return find(name, Access::hash(name)); }
  Item* find(std::string_view name, uint64_t h) const {
    if (!cap_) return nullptr;
    for (size_t i = h & (cap_ - 1);; i = (i + 1) & (cap_ - 1)) {
      const Slot& s = slots_[i];
      if (!s.item) return nullptr;
      if (s.hash == h && live(s.item) && Access::equal(Access::name(*s.item), name)) return s.item;
    }
  }
  // The item must not be in the table, nor one of the same name.
  void insert(Item* item) { insert(item, Access::hash(Access::name(*item))); }
  void insert(Item* item, uint64_t h) {
    if ((size_ + erased_ + 1) * 2 > cap_) rebuild(size_ + 1);
    size_t i = h & (cap_ - 1);
    while (live(slots_[i].item)) i = (i + 1) & (cap_ - 1);
    if (slots_[i].item) --erased_;  // an erased slot taken again
    slots_[i] = {h, item};
    Access::slot(*item) = static_cast<uint32_t>(i);
    ++size_;
  }
  void erase(Item* item) {
    uint32_t& at = Access::slot(*item);
    if (at == kNoSlot) return;
    slots_[at].item = erasedMark();
    at = kNoSlot;
    --size_;
    ++erased_;
  }
  // Forgets every item (they keep their memory; their slots read kNoSlot).
  void clear() {
    for (size_t i = 0; i < cap_; ++i)
      if (live(slots_[i].item)) Access::slot(*slots_[i].item) = kNoSlot;
    slots_.reset();
    cap_ = size_ = erased_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash;
    Item* item;  // null: never used; erasedMark(): erased
  };
  static Item* erasedMark() {
    alignas(Item) static unsigned char mark;
    return reinterpret_cast<Item*>(&mark);
  }
  static bool live(const Item* p) { return p && p != erasedMark(); }
  void rebuild(size_t atLeast) {
    size_t cap = std::max<size_t>(16, std::bit_ceil(atLeast * 4));
    auto old = std::move(slots_);
    const size_t oldCap = cap_;
    slots_ = std::make_unique<Slot[]>(cap);
    cap_ = cap;
    erased_ = 0;
    for (size_t i = 0; i < oldCap; ++i) {
      if (!live(old[i].item)) continue;
      size_t j = old[i].hash & (cap_ - 1);
      while (slots_[j].item) j = (j + 1) & (cap_ - 1);
      slots_[j] = old[i];
      Access::slot(*old[i].item) = static_cast<uint32_t>(j);
    }
  }
  std::unique_ptr<Slot[]> slots_;
  size_t cap_ = 0, size_ = 0, erased_ = 0;
};

// Entries by name, each a block holding the name, the value and its slot. Reads like a map whose
// elements have `first` (the name) and `second` (the value). An entry may be detached: out of the
// table but alive, for an owner that still points at it, who destroys it later.
template <class V, class Names = ExactName>
class NameTable {
 public:
  class Entry {
    friend class NameTable;
    uint32_t slot_ = kNoSlot;  // first: a release by stored slot reads it with the value's first line

   public:
    std::string_view first;
    V second;
    Entry(std::string_view name, V v) : first(name), second(std::move(v)) {}
  };
  using value_type = Entry;
  using key_type = std::string_view;
  using mapped_type = V;

  template <bool Const>
  class Iter {
   public:
    using value_type = Entry;
    using reference = std::conditional_t<Const, const Entry&, Entry&>;
    using pointer = std::conditional_t<Const, const Entry*, Entry*>;
    Iter() = default;
    Iter(const NameTable* t, size_t i) : t_(t), i_(i) { skip(); }
    operator Iter<true>() const { return Iter<true>(t_, i_); }
    reference operator*() const { return *t_->index_.at(i_); }
    pointer operator->() const { return t_->index_.at(i_); }
    Iter& operator++() {
      ++i_;
      skip();
      return *this;
    }
    bool operator==(const Iter& o) const { return i_ == o.i_; }
    size_t slot() const { return i_; }

   private:
    void skip() {
      while (t_ && i_ < t_->index_.capacity() && !t_->index_.at(i_)) ++i_;
    }
    const NameTable* t_ = nullptr;
    size_t i_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  NameTable() = default;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  ~NameTable() { clear(); }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, index_.capacity()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, index_.capacity()); }
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }

  Entry* entry(std::string_view name) const { return index_.find(name); }
  iterator find(std::string_view name) { return at(index_.find(name)); }
  const_iterator find(std::string_view name) const { return at(index_.find(name)); }
  size_t count(std::string_view name) const { return index_.find(name) ? 1 : 0; }

  template <class... Args>
  std::pair<iterator, bool> try_emplace(std::string_view name, Args&&... args) {
    const uint64_t h = Names::hash(name);
    if (Entry* e = index_.find(name, h)) return {at(e), false};
    Entry* e = make(name, V(std::forward<Args>(args)...));
    index_.insert(e, h);
    return {at(e), true};
  }
  V& operator[](std::string_view name) { return try_emplace(name).first->second; }

  void erase(Entry* e) {
    index_.erase(e);
    destroy(e);
  }
  void erase(const_iterator it) { erase(const_cast<Entry*>(&*it)); }
  size_t erase(std::string_view name) {
    Entry* e = index_.find(name);
    if (!e) return 0;
    erase(e);
    return 1;
  }
  // Out of the table, still alive: the caller destroys it.
  void detach(Entry* e) { index_.erase(e); }
  static bool detached(const Entry* e) { return e->slot_ == kNoSlot; }
  static void destroy(Entry* e) {
    e->~Entry();
    ::operator delete(e, std::align_val_t(alignof(Entry)));
  }
  void clear() {
    for (size_t i = 0; i < index_.capacity(); ++i)
      if (Entry* e = index_.at(i)) {
        index_.erase(e);
        destroy(e);
      }
    index_.clear();
  }

 private:
  struct Access : Names {
    static std::string_view name(const Entry& e) { return e.first; }
    static uint32_t& slot(Entry& e) { return e.slot_; }
  };
  iterator at(const Entry* e) const {
    return e ? iterator(this, e->slot_) : iterator(this, index_.capacity());
  }
  // The name's bytes follow the entry in the same block.
  static Entry* make(std::string_view name, V v) {
    void* mem = ::operator new(sizeof(Entry) + name.size(), std::align_val_t(alignof(Entry)));
    char* chars = static_cast<char*>(mem) + sizeof(Entry);
    if (!name.empty()) std::memcpy(chars, name.data(), name.size());
    return new (mem) Entry(std::string_view(chars, name.size()), std::move(v));
  }
  NameIndex<Entry, Access> index_;
};

}  // namespace engine
