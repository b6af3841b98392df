#include "engine/lua/LuaStackCheck.h"

#ifdef ENGINE_LUA_STACK_CHECKS
#include <dlfcn.h>
#include <unwind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
thread_local unsigned long luaRaises = 0;
// LuaJIT raises its errors as foreign exceptions of this class (the low byte is the error code);
// they unwind C++ frames, so a scope guard cannot tell them from a return by itself.
constexpr uint64_t kLuaJitClass = 0x4c55414a49543200ULL;  // "LUAJIT2\0"
}  // namespace

// Counts LuaJIT's raises on their way to the real unwinder. The definition in the program takes
// the place of libgcc's for the shared LuaJIT library; every other exception passes untouched.
extern "C" _Unwind_Reason_Code _Unwind_RaiseException(struct _Unwind_Exception* e) {
  using Raise = _Unwind_Reason_Code (*)(struct _Unwind_Exception*);
  static Raise real = reinterpret_cast<Raise>(dlsym(RTLD_NEXT, "_Unwind_RaiseException"));
  if ((e->exception_class >> 8) == (kLuaJitClass >> 8)) ++luaRaises;
  return real(e);
}

namespace engine::lua {

unsigned long luaErrorsRaised() noexcept { return luaRaises; }

StackCheck::StackCheck(lua_State* L, int delta, const char* file, int line) noexcept
    : L_(L), top_(lua_gettop(L)), delta_(delta), file_(file), line_(line), raises_(luaRaises),
      exceptions_(std::uncaught_exceptions()) {}

StackCheck::~StackCheck() {
  if (luaRaises != raises_ || std::uncaught_exceptions() != exceptions_) return;
  int moved = lua_gettop(L_) - top_;
  if (moved == delta_) return;
  std::fprintf(stderr, "%s:%d: Lua stack check failed: the stack moved by %d, expected %d\n", file_, line_, moved,
               delta_);
  std::abort();
}

}  // namespace engine::lua
#endif
