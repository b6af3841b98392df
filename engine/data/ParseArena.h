#pragma once
// Parsed data held for long (a template's tree, its fields, its asset table) lives in one arena per
// holder: its many small nodes sit side by side and go with their holder in a few blocks, instead of
// a heap block each, scattered over the heap by earlier loads and touched one by one when freed.
//
// An ArenaAllocator allocates from the arena whose Scope is open on this thread, from the heap when
// none is. Every block records where it came from, so any allocator may free it: a heap block goes
// back to the heap, an arena block stays until its arena goes. A value built inside a scope must
// therefore not outlive that arena's holder.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace engine {

class ParseArena {
 public:
  explicit ParseArena(size_t firstBlock = 1024) : resource_(firstBlock) {}
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // While it lives, arena allocations on this thread come from `arena` (scopes nest).
  class Scope {
   public:
    explicit Scope(ParseArena& arena);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ParseArena* previous_;
  };

  static void* allocate(size_t bytes);
  static void deallocate(void* p) noexcept;

 private:
  std::pmr::monotonic_buffer_resource resource_;
};

template <class T>
struct ArenaAllocator {
  using value_type = T;
  using is_always_equal = std::true_type;  // any of them frees any block
  ArenaAllocator() noexcept = default;
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    if (n > (SIZE_MAX - alignof(std::max_align_t)) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(ParseArena::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) noexcept { ParseArena::deallocate(p); }
  template <class U>
  bool operator==(const ArenaAllocator<U>&) const noexcept {
    return true;
  }
};

using ArenaString = std::basic_string<char, std::char_traits<char>, ArenaAllocator<char>>;
// Compared with a plain string by its text (either way round).
inline bool operator==(const ArenaString& a, const std::string& b) { return std::string_view(a) == std::string_view(b); }

// Ordered by the text, so keys of either string type look each other up.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

// A value whose destructor never runs: for one that holds nothing but arena blocks, which go with
// the arena without being walked.
template <class T>
union Unwalked {
  Unwalked() { new (&value) T(); }
  ~Unwalked() {}
  Unwalked(const Unwalked&) = delete;
  Unwalked& operator=(const Unwalked&) = delete;
  T value;
};

// JSON whose nodes come from the open arena (the same values and interface as nlohmann::json).
using ArenaJson = nlohmann::basic_json<std::map, std::vector, ArenaString, bool, std::int64_t, std::uint64_t, double,
                                       ArenaAllocator>;

}  // namespace engine
