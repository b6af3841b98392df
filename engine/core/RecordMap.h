#pragma once
// A dictionary that keeps its entries in insertion order, for keys compared by identity (shared
// records Lua also holds). Small: lookups walk the entries.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/ClassDesc.h"

namespace engine {

template <class K, class V>
class RecordMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

  iterator find(const K& k) {
    return std::find_if(items_.begin(), items_.end(), [&](const value_type& e) { return e.first == k; });
  }
  const_iterator find(const K& k) const {
    return std::find_if(items_.begin(), items_.end(), [&](const value_type& e) { return e.first == k; });
  }
  size_t count(const K& k) const { return find(k) != end() ? 1 : 0; }
  // The entry after `k` in insertion order (end when `k` is last or absent).
  iterator upper_bound(const K& k) {
    auto it = find(k);
    return it == end() ? end() : it + 1;
  }
  V& operator[](const K& k) {
    auto it = find(k);
    if (it != end()) return it->second;
    items_.emplace_back(k, V{});
    return items_.back().second;
  }
  size_t erase(const K& k) {
    auto it = find(k);
    if (it == end()) return 0;
    items_.erase(it);
    return 1;
  }

 private:
  std::vector<value_type> items_;
};

// Like std::map: arrays of {key, value} pairs in templates and plain Values.
template <class K, class V>
struct ValueTraits<RecordMap<K, V>> {
  static constexpr FieldKind kind = FieldKind::Other;
  static Value to(const RecordMap<K, V>& m) {
    ValueArray a;
    for (auto& [k, v] : m) a.push_back(Value(ValueArray{ValueTraits<K>::to(k), ValueTraits<V>::to(v)}));
    return Value(std::move(a));
  }
  static RecordMap<K, V> from(const Value& v) {
    RecordMap<K, V> out;
    for (auto& p : v.asArray())
      if (p.isArray() && p.asArray().size() == 2) out[ValueTraits<K>::from(p.asArray()[0])] = ValueTraits<V>::from(p.asArray()[1]);
    return out;
  }
};

}  // namespace engine
