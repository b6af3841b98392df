#include "engine/data/ParseArena.h"

namespace engine {
namespace {
thread_local ParseArena* t_open = nullptr;

// In front of every block, keeping the block's alignment: where it came from.
constexpr size_t kHeader = alignof(std::max_align_t);
enum : uintptr_t { kFromHeap = 0, kFromArena = 1 };
}  // namespace

ParseArena::Scope::Scope(ParseArena& arena) : previous_(t_open) { t_open = &arena; }
ParseArena::Scope::~Scope() { t_open = previous_; }

void* ParseArena::allocate(size_t bytes) {
  std::byte* p;
  uintptr_t from;
  if (t_open) {
    p = static_cast<std::byte*>(t_open->resource_.allocate(bytes + kHeader, kHeader));
    from = kFromArena;
  } else {
    p = static_cast<std::byte*>(::operator new(bytes + kHeader));
    from = kFromHeap;
  }
  *reinterpret_cast<uintptr_t*>(p) = from;
  return p + kHeader;
}

void ParseArena::deallocate(void* q) noexcept {
  if (!q) return;
  std::byte* p = static_cast<std::byte*>(q) - kHeader;
  // An arena block is given back with its whole arena.
  if (*reinterpret_cast<uintptr_t*>(p) == kFromHeap) ::operator delete(p);
}

}  // namespace engine
