#pragma once
// The entries of a hashed table in key order, for the walks whose order shows (logs, release-all).
#include <algorithm>
#include <vector>

namespace tessar {

template <class Table>
std::vector<const typename Table::value_type*> sortedEntries(const Table& table) {
  std::vector<const typename Table::value_type*> out;
  out.reserve(table.size());
  for (const auto& e : table) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->first < b->first; });
  return out;
}

}  // namespace tessar
