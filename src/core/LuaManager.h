#pragma once
// The component that owns the one Lua state: creates it and opens the native modules when it
// starts, runs "Main.lua" with Init and Main once the hot update is done (InitStart), calls the
// global OnUpdateFrame each physics step from then on, and closes the state on destruction.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/lua/LuaLooper.h"
#include "engine/lua/LuaState.h"
#include "src/core/LuaLoader.h"
#include "src/core/LuaHttpRequest.h"

namespace tessar {

class LuaManager : public engine::Component {
  ENGINE_CLASS(LuaManager, engine::Component)

 public:
  static void describe(engine::ClassBuilder<LuaManager>& b) { b.hiddenFromLua(); }

  // The live manager, or null before it was created (and once it is gone).
  static LuaManager* Instance();
  // The state, or null before start and after destruction.
  engine::lua::State* Lua() const { return lua.get(); }

  void awake() override;
  void start() override;
  void fixedUpdate() override;
  void onApplicationQuit() override;
  void onDestroy() override;
  ~LuaManager() override;

  // Called once by the hot update. Throws when "Main.lua", Init or Main is missing or fails.
  void InitStart();
  // The function reached by a global or dotted name, or an empty one (the binding logs it).
  engine::lua::Function GetLuaFunction(const std::string& funcName);
  void LuaGC();
  engine::ValueArray DoFile(const std::string& filename);
  // HTTP for Lua: each starts a waiting routine on this component and returns at once; the reply
  // goes into CustomApi's response table under the request id. The transfers themselves live
  // above the Lua host; the socket API installs them here (httpHooks).
  using HttpRequest = LuaHttpRequest;
  struct HttpHooks {
    std::function<void(LuaManager& host, const HttpRequest& req)> get;
    std::function<void(LuaManager& host, const HttpRequest& req, const LuaHttpHeaders& headers,
                       const std::string& type, const std::string& bodies)>
        getByHeaders;
  };
  static HttpHooks& httpHooks();
  void HttpGet(const HttpRequest& req);
  void HttpGetByHeaders(const HttpRequest& req, const LuaHttpHeaders& headers, const std::string& type,
                        const std::string& bodies);
  // Both do nothing, by definition: the state loads scripts through the loader on demand.
  void LoadLua() {}
  void InitLuaBundle() {}

  // Registers the Lua members of the core classes (GlobalDefine, MyPlayerPrefs, Util, LuaBit,
  // the Lua-driven components). Run by start() through the binding's registrars.
  static void RegisterCoreLua(lua_State* L);
  // Lua members of engine classes that the engine's own descriptions leave out (a template's
  // Instantiate). Run by start() before the classes are registered.
  static void ExtendEngineClasses();
  // Gives the global table `name` a New that returns the table itself (static classes).
  static void PushStaticClass(lua_State* L, const char* name);

  std::unique_ptr<engine::lua::State> lua;
  std::unique_ptr<LuaLoader> loader;
  engine::Handle<engine::lua::Looper> loop;
  bool m_IsInited = false;

 private:
  void closeState();
  static engine::Handle<LuaManager> instance;
};

}  // namespace tessar
