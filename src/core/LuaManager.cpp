/*
 * Owns the Lua state from creation to close and ties it to the component's life cycle. start
 * builds the loader and the state and registers the native classes; InitStart comes later, runs
 * the scripts and attaches the looper, and only after it does fixedUpdate call into Lua.
 * closeState undoes this from onDestroy and from the destructor. HTTP requests are passed on to
 * hooks shared by the whole program.
 */
#include "src/core/LuaManager.h"

#include <lua.hpp>

#include "engine/core/SceneObject.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/NativeModules.h"
#include "src/core/GlobalDefine.h"
#include "src/core/Util.h"
#include "src/core/GameLogger.h"

namespace tessar {

engine::Handle<LuaManager> LuaManager::instance;

LuaManager* LuaManager::Instance() { return instance.get(); }

void LuaManager::awake() {
  instance = this;
  if (sceneObject()) sceneObject()->dontDestroyOnLoad();
}

void LuaManager::start() {
  if (lua) return;
  // The loader comes before the state, as constructing it makes it the current reader for scripts.
  loader = std::make_unique<LuaLoader>();
  lua = std::make_unique<engine::lua::State>();
  lua_State* L = lua->L();
  engine::lua::openNativeModules(L);  // pb, lpeg, bit, socket.core; cjson and cjson.safe
  // Drops whatever opening the modules left on the stack.
  lua_settop(L, 0);
  ExtendEngineClasses();
  // Added before registerAll, which runs the registrars on the new state.
  engine::lua::addRegistrar(&LuaManager::RegisterCoreLua);
  engine::lua::registerAll(L);
  lua->setRoutineHost(this);
  // Delegates need no factory: a Lua function reaches native code as a Function reference.
}

void LuaManager::InitStart() {
  if (!lua || !lua->isOpen()) throw engine::lua::LuaError("LuaManager::InitStart: the Lua state is not open");
  lua->addSearchPath(GlobalDefine::LuaDataPath());
  lua->start();
  lua->doFile("Main.lua");
  // Init has returned before Main is looked up, so Init may still define Main.
  for (const char* name : {"Init", "Main"}) {
    engine::lua::Function f = lua->getFunction(name);
    if (!f) throw engine::lua::LuaError(std::string("Lua function not found: ") + name);
    f.callVoid({}, name);
  }  // each reference is released as it goes out of scope
  auto* looper = sceneObject()->addComponent<engine::lua::Looper>();
  looper->setState(lua.get());
  loop = looper;
  // Set last: if a script throws above, the flag stays false and fixedUpdate stays idle.
  m_IsInited = true;
}

void LuaManager::fixedUpdate() {
  if (!m_IsInited || !lua || !lua->isOpen()) return;
  Util::CallGlobalMethod("OnUpdateFrame", {});
}

void LuaManager::onApplicationQuit() { Util::CallMethod("GameMain", "OnApplicationQuit", {}); }

engine::lua::Function LuaManager::GetLuaFunction(const std::string& funcName) {
  if (!lua || !lua->isOpen()) return {};
  return lua->getFunction(funcName);
}

void LuaManager::LuaGC() {
  if (lua) lua->collectGarbage();
}

engine::ValueArray LuaManager::DoFile(const std::string& filename) {
  if (!lua || !lua->isOpen()) throw engine::lua::LuaError("LuaManager::DoFile: the Lua state is not open");
  return lua->doFile(filename);
}

// Can run twice, from onDestroy and again from the destructor; the resets leave the second pass
// nothing to do.
void LuaManager::closeState() {
  // The looper was given a bare pointer to the state, so it is stopped before the state goes.
  if (auto* l = loop.get()) l->stop();  // the component goes with its object
  loop.reset();
  // Closed whether or not InitStart ran, so no state outlives its manager.
  if (lua) lua->close();
  // Reverse order of start: the state is destroyed before the loader.
  lua.reset();
  loader.reset();
  m_IsInited = false;
}

void LuaManager::onDestroy() { closeState(); }

LuaManager::~LuaManager() { closeState(); }

// The hooks are built on the first call and belong to no manager, so they can be installed before
// one exists.
LuaManager::HttpHooks& LuaManager::httpHooks() {
  static HttpHooks hooks;
  return hooks;
}

void LuaManager::HttpGet(const HttpRequest& req) {
  // Without a hook the request is dropped with a log entry, and no reply is produced here.
  if (!httpHooks().get) {
    GameLogger::LogError("[LuaManager] HttpGet() error: no HTTP service, url:" + req.url);
    return;
  }
  httpHooks().get(*this, req);
}

void LuaManager::HttpGetByHeaders(const HttpRequest& req, const LuaHttpHeaders& headers, const std::string& type,
                                  const std::string& bodies) {
  if (!httpHooks().getByHeaders) {
    GameLogger::LogError("[LuaManager] HttpGetByHeaders() error: no HTTP service, url:" + req.url);
    return;
  }
  httpHooks().getByHeaders(*this, req, headers, type, bodies);
}

}  // namespace tessar
