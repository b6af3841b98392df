// The Lua surface of the core classes: GlobalDefine, MyPlayerPrefs, Util, LuaBit and the
// Lua-driven components.
#include <lua.hpp>

#include "engine/data/DataAssets.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaBind.h"
#include "src/core/GlobalDefine.h"
#include "src/core/LuaBit.h"
#include "src/core/LuaManager.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/SingleLuaCtrller.h"
#include "src/core/UILuaBehaviour.h"
#include "src/core/UILuaController.h"
#include "src/core/UILuaTransform.h"
#include "src/core/Util.h"

namespace tessar {
namespace {
using engine::FieldDesc;
using engine::Value;

// A static setting reached through an accessor that gives a reference.
template <auto Acc>
FieldDesc setting(const char* name, engine::FieldKind element = engine::FieldKind::Other) {
  using M = std::remove_cvref_t<decltype(Acc())>;
  FieldDesc f;
  f.name = name;
  f.kind = engine::ValueTraits<M>::kind;
  // Describes the elements of a list setting; of the settings below, only Words passes one.
  f.elementKind = element;
  f.flags = engine::kLua;
  f.isStatic = true;
  // Acc is a template argument, so the lambdas capture nothing and each setting gets its own pair.
  // Acc() runs on every access instead of storing the reference, which keeps the field valid after
  // GlobalDefine::reset(). The object argument is ignored because the field is static.
  f.get = [](engine::Object*) { return engine::ValueTraits<M>::to(Acc()); };
  f.set = [](engine::Object*, const Value& v) { Acc() = engine::ValueTraits<M>::from(v); };
  return f;
}

// The counterpart of setting() for functions that return by value: there is nothing to assign to,
// so the field has no setter and is flagged read only.
template <auto Fn>
FieldDesc derived(const char* name) {
  using M = std::remove_cvref_t<decltype(Fn())>;
  FieldDesc f;
  f.name = name;
  f.kind = engine::ValueTraits<M>::kind;
  f.flags = engine::kLua | engine::kReadOnly;
  f.isStatic = true;
  f.get = [](engine::Object*) { return engine::ValueTraits<M>::to(Fn()); };
  return f;
}

// Both classes keep only static state: "creating" one gives the class table itself.
int newStatic(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Upvalue 1 is the class table that PushStaticClass bound to this closure. Arguments are
  // ignored, so GlobalDefine.New() gives GlobalDefine itself, and writes through the result change
  // the same settings.
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

const engine::ClassDesc& globalDefineDesc() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid for
  // every Lua state that registers it.
  static const engine::ClassDesc* d = [] {
    auto* c = new engine::ClassDesc;
    c->name = "GlobalDefine";
    using G = GlobalDefine;
    // The strings are the names scripts use, so renaming an accessor in C++ need not change them,
    // but changing a string breaks the scripts that read it.
    c->fields = {setting<&G::GameName>("GameName"),
                 setting<&G::IsUsePrefab>("IsUsePrefab"),
                 setting<&G::IosSdkType>("IosSdkType"),
                 setting<&G::IsUseResources>("IsUseResources"),
                 setting<&G::IsUseResAB>("IsUseResAB"),
                 setting<&G::IsExportToResources>("IsExportToResources"),
                 setting<&G::IsUnloadABNow>("IsUnloadABNow"),
                 setting<&G::IsABLog>("IsABLog"),
                 setting<&G::IsNeedUpdate>("IsNeedUpdate"),
                 setting<&G::IsMiniPackage>("IsMiniPackage"),
                 setting<&G::VersionCode>("VersionCode"),
                 setting<&G::AndroidObbName>("AndroidObbName"),
                 setting<&G::IsUseAssetPosition>("IsUseAssetPosition"),
                 setting<&G::IsEncryptRes>("IsEncryptRes"),
                 setting<&G::PrefabPath>("PrefabPath"),
                 setting<&G::AssetBundleExt>("AssetBundleExt"),
                 setting<&G::ScenesPath>("ScenesPath"),
                 setting<&G::FileListName>("FileListName"),
                 setting<&G::Md5FileName>("Md5FileName"),
                 setting<&G::HotVersionID>("HotVersionID"),
                 setting<&G::AppVersionID>("AppVersionID"),
                 setting<&G::RequestUrl1>("RequestUrl1"),
                 setting<&G::RequestUrl2>("RequestUrl2"),
                 setting<&G::Words>("Words", engine::FieldKind::String),
                 derived<&G::UserDataPath>("UserDataPath"),
                 derived<&G::CurDataPath>("CurDataPath"),
                 derived<&G::LuaDataPath>("LuaDataPath"),
                 derived<&G::Platform>("Platform"),
                 derived<&G::IsCopy2UserFolder>("IsCopy2UserFolder")};
    return c;
  }();
  return *d;
}

// Written by hand because its argument may be of several types. It sorts the value into an
// AssetKind plus bytes and returns RestoreSpecialDir's result as a boolean. A userdata that is not
// a TextAsset, a table or a number stays Other with no bytes, and the decision about it is left to
// RestoreSpecialDir.
int restoreSpecialDir(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // The asset: nil (missing), a loaded text asset, a string (a text asset's bytes) or anything else.
  MyPlayerPrefs::AssetKind kind = MyPlayerPrefs::AssetKind::Other;
  std::string bytes;
  if (engine::lua::isNullLike(L, 1)) {
    kind = MyPlayerPrefs::AssetKind::Missing;
  } else if (auto* text = lua_type(L, 1) == LUA_TUSERDATA ? dynamic_cast<engine::TextAsset*>(engine::lua::toObject(L, 1))
                                                          : nullptr) {
    kind = MyPlayerPrefs::AssetKind::Text;
    bytes = text->bytes();
  } else if (lua_type(L, 1) == LUA_TSTRING) {
    kind = MyPlayerPrefs::AssetKind::Text;
    size_t n = 0;
    // The length is taken from Lua because the bytes may contain zeros, where a plain C string
    // would end early. Testing for LUA_TSTRING first keeps numbers out, which lua_tolstring would
    // otherwise convert to text in place.
    const char* s = lua_tolstring(L, 1, &n);
    bytes.assign(s, n);
  }
  bool ok = false;
  // The result leaves through the captured ok; the lambda's own return value of 0 is not read
  // here.
  engine::lua::protect(L, [&] {
    ok = MyPlayerPrefs::RestoreSpecialDir(kind, bytes);
    return 0;
  });
  lua_pushboolean(L, ok);
  return 1;
}

// template:Instantiate([parent[, worldPositionStays]]): the copy of a loaded template, under
// `parent` when one is given.
int instantiateTemplate(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  auto* tpl = engine::lua::checkObject<engine::Template>(L, 1);
  // A missing or nil parent becomes a null pointer, so template:Instantiate(nil, true) is accepted
  // and still passes the flag.
  engine::SceneObject* parent = lua_isnoneornil(L, 2) ? nullptr : engine::lua::checkObject<engine::SceneObject>(L, 2);
  // The type is checked first because lua_toboolean takes everything except nil and false as true,
  // even the number 0. A missing or nil third argument skips the check and reads as false below.
  if (!lua_isnoneornil(L, 3)) engine::lua::checkType(L, 3, LUA_TBOOLEAN);
  bool stays = lua_toboolean(L, 3) != 0;
  engine::SceneObject* copy = nullptr;
  engine::lua::protect(L, [&] {
    copy = engine::instantiate(*tpl, parent, stays);
    return 0;
  });
  engine::lua::pushObject(L, copy);
  return 1;
}

}  // namespace

void LuaManager::ExtendEngineClasses() {
  // The static initialiser runs the body once per process however often this is called, so
  // Instantiate is added to the shared Template description a single time.
  static bool once = [] {
    // The assets scripts read are known by name before the binding registers the classes.
    engine::TextAsset::staticClass();
    engine::DataAsset::staticClass();
    auto* d = new engine::ClassDesc;
    d->name = engine::Template::staticClass().name;
    d->lua.push_back({"Instantiate", instantiateTemplate, false});
    engine::lua::extendClass(engine::Template::staticClass(), *d);
    return true;
  }();
  (void)once;
}

// Gives a class table a New function that returns the table itself. The global called name must
// already hold that table: with nil there, lua_rawset would have no table to write to.
void LuaManager::PushStaticClass(lua_State* L, const char* name) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_getglobal(L, name);
  lua_pushstring(L, "New");
  // The stack is now table, "New", table. lua_pushcclosure takes the top copy as the upvalue and
  // leaves the closure in its place, so at lua_rawset the class table sits at -3. The final pop
  // removes it, for a net change of 0.
  lua_pushvalue(L, -2);
  lua_pushcclosure(L, newStatic, 1);
  // A raw set stores New directly in the table, without running a __newindex handler its metatable
  // may have.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void LuaManager::RegisterCoreLua(lua_State* L) {
  using namespace engine::lua;
  registerClass(L, globalDefineDesc());
  // Must follow the registration above, which provides the global table that New is added to;
  // MyPlayerPrefs below keeps the same order.
  PushStaticClass(L, "GlobalDefine");

  using P = MyPlayerPrefs;
  // Scripts call these names exactly as spelled, SaveSpecailDir included, so a correction here
  // would have to be made in the scripts too. RestoreSpecialDir is the one entry that uses a
  // hand-written function instead of the fn wrapper, because of its mixed argument types.
  registerFunctions(L, "MyPlayerPrefs",
                    {{"SetInt", fn<&P::SetInt>},
                     {"OffsetInt", fn<&P::OffsetInt>},
                     {"OffsetFloat", fn<&P::OffsetFloat>},
                     {"OffsetString", fn<&P::OffsetString>},
                     {"GetInt", fn<&P::GetInt>},
                     {"SetFloat", fn<&P::SetFloat>},
                     {"GetFloat", fn<&P::GetFloat>},
                     {"SetString", fn<&P::SetString>},
                     {"GetString", fn<&P::GetString>},
                     {"DeleteKey", fn<&P::DeleteKey>},
                     {"HasKey", fn<&P::HasKey>},
                     {"SetObject", fn<&P::SetObject>},
                     {"GetObject", fn<&P::GetObject>},
                     {"Save", fn<&P::Save>},
                     {"Restore", fn<&P::Restore>},
                     {"SaveSpecailDir", fn<&P::SaveSpecailDir>},
                     {"RestoreSpecialDir", restoreSpecialDir},
                     {"CleanSaveKeys", fn<&P::CleanSaveKeys>},
                     {"TestArray", fn<&P::TestArray>}});
  PushStaticClass(L, "MyPlayerPrefs");

  Util::RegisterLua(L);
  LuaBit::RegisterLua(L);
  // Unlike the two static classes above, these components get no New from PushStaticClass, since
  // each one has instances of its own.
  registerClass<SingleLuaCtrller>(L);
  registerClass<UILuaController>(L);
  registerClass<UILuaBehaviour>(L);
  registerClass<UILuaTransform>(L);
}

}  // namespace tessar
