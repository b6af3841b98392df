/*
 * Calls Lua functions by name, turns their results into checked C++ values, and supplies the
 * conversion, path, hierarchy and logging helpers that scripts reach under the name Util. Both
 * by-name calls share one template that does the stack work: it pushes a traceback handler, the
 * function and the arguments, makes a protected call and then restores the stack height. Results
 * come back as an optional list, which the Result readers check element by element, throwing when
 * one is absent or of the wrong kind. RegisterLua binds the helpers for scripts, with hand-written
 * wrappers for the two calls and Random.
 */
#include "src/core/Util.h"

#include <lua.hpp>

#include <charconv>
#include <cstring>
#include <string_view>
#include <cmath>
#include <limits>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/assets/Resources.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventListener.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaWatchdog.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "src/core/GlobalDefine.h"
#include "src/core/LuaManager.h"

namespace tessar {
namespace {
// Calls the function pushPlain put on the stack (it gives the name that labels the call, or null
// when the function is missing); no result when it is missing. Names are looked up at every
// call, so a redefined function is used from the next call.
template <class Push>
LuaResults callNamed(LuaManager* mgr, const engine::ValueArray& args, bool wantResults, Push push) {
  engine::lua::State* s = mgr ? mgr->Lua() : nullptr;
  lua_State* L = s ? s->L() : nullptr;
  if (!L) return std::nullopt;  // nothing reaches a closed state
  int top = lua_gettop(L);
  // Pushing does not grow the Lua stack, so room for the handler, function and arguments is
  // reserved first. Nothing has been pushed yet, so this throw has no stack to restore.
  if (!lua_checkstack(L, static_cast<int>(args.size()) + 6)) throw engine::lua::LuaError("stack overflow");
  engine::lua::pushTraceback(L);
  // An absolute index, which stays right while the function and arguments are pushed above it.
  int handler = top + 1;
  // The label is a raw pointer, so the text behind it must outlive the call and the error handling
  // below.
  const char* label = push(s);
  if (!label) {
    lua_settop(L, top);
    return std::nullopt;
  }
  for (auto& a : args) engine::lua::pushValue(L, a);
  int status;
  {
    // The inner block ends this scope as soon as the call returns; reading the error and
    // converting results happen outside it.
    engine::lua::CallScope scope(label);
    status = lua_pcall(L, static_cast<int>(args.size()), wantResults ? LUA_MULTRET : 0, handler);
  }
  if (status != 0) {
    // The text is taken before the stack is cut back, since the error value sits in the part that
    // is dropped.
    std::string err = engine::lua::failureText(L, status, label);
    lua_settop(L, top);
    throw engine::lua::LuaError(err);
  }
  // The call replaced the function and arguments with its results, so whatever lies above the
  // handler is a result. With top 2 the handler is at 3; two results raise the top to 5, so n is 2
  // and the loop reads slots 4 and 5.
  int n = lua_gettop(L) - handler;
  if (n <= 0) {
    lua_settop(L, top);
    return std::nullopt;
  }
  LuaResults out(std::in_place);
  out->reserve(static_cast<size_t>(n));
  for (int i = handler + 1; i <= handler + n; ++i) {
    // Tests the actual type, because lua_isnumber would also accept the text "12" and turn it into
    // a number.
    if (lua_type(L, i) == LUA_TNUMBER)
      out->emplace_back(lua_tonumber(L, i));  // the common result, made in place
    else
      out->push_back(engine::lua::toValue(L, i));
  }
  lua_settop(L, top);
  return out;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Int, Long and Float share this
// rule.
double roundHalfEven(double x) { return std::nearbyint(x); }  // the default rounding mode is to even
}  // namespace

// An empty optional does not tell a missing function from one that returned no values. A function
// that returns nil explicitly gives a list of one element instead.
LuaResults Util::CallMethod(const std::string& module, const std::string& func, const engine::ValueArray& args) {
  return callNamed(LuaManager::Instance(), args, true,
                   [&](engine::lua::State* s) { return s->pushFunction(module, func); });
}

// Asks for no results, so the template's empty return is the normal outcome; a missing function is
// passed over silently, while a Lua error still throws.
void Util::CallGlobalMethod(const std::string& funcName, const engine::ValueArray& args) {
  callNamed(LuaManager::Instance(), args, false,
            [&](engine::lua::State* s) { return s->pushFunction(funcName) ? funcName.c_str() : nullptr; });
}

void Util::ClearMemory() {
  // Native objects are freed when destroyed; nothing is collected on this side.
  if (LuaManager* m = LuaManager::Instance()) m->LuaGC();
}

// The reference points into r, so r must outlive its use. The index counts from 0 but the messages
// count from 1: index 1 on a one-element list reports that result 2 is needed.
const engine::Value& Util::ResultAt(const LuaResults& r, size_t index, const std::string& what) {
  if (!r) throw LuaResultError("Lua result error: " + what + " returned nothing, result " + std::to_string(index + 1) + " needed");
  if (index >= r->size())
    throw LuaResultError("Lua result error: " + what + " returned " + std::to_string(r->size()) + " value(s), result " +
                         std::to_string(index + 1) + " needed");
  return (*r)[index];
}

// from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by hand.
// Trailing characters are refused, blanks included: " +1.5" gives 1.5, while "1.5 " gives none.
std::optional<float> Util::ParseFloat(const std::string& text) {
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  if (b < e && *b == '+') ++b;
  float v = 0;
  auto [end, ec] = std::from_chars(b, e, v);
  if (b == e || ec != std::errc() || end != e) return std::nullopt;
  return v;
}

// Goes through the value's text, so a number and a numeric string are read alike. Text outside the
// float range does not parse and ends in the exception.
float Util::ResultFloat(const LuaResults& r, size_t index, const std::string& what) {
  const engine::Value& v = ResultAt(r, index, what);
  std::string text = v.toText();
  std::optional<float> f = ParseFloat(text);
  if (!f) throw LuaResultError("Lua result error: " + what + " result " + std::to_string(index + 1) + " '" + text + "' is not a number");
  return *f;
}

// Applies no truthiness: a number or a text throws instead of counting as true.
bool Util::ResultBool(const LuaResults& r, size_t index, const std::string& what) {
  const engine::Value& v = ResultAt(r, index, what);
  if (!v.isBool()) throw LuaResultError("Lua result error: " + what + " result " + std::to_string(index + 1) + " is not a flag");
  return v.asBool();
}

std::string Util::ResultText(const LuaResults& r, size_t index, const std::string& what) {
  return ResultAt(r, index, what).toText();
}

// Text must be a whole number to its last character, so "12" gives 12 while "12.5", "+12" and ""
// throw. A number is rounded instead, so 12.5 gives 12.
int32_t Util::Int(const engine::Value& o) {
  if (o.isString()) {
    const std::string& t = o.asString();
    int32_t x = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    // Digits too large for 32 bits also end here, as invalid_argument; a number that is too large
    // throws out_of_range below.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      throw std::invalid_argument("Util.Int: '" + t + "' is not a whole decimal number");
    return x;
  }
  double d = roundHalfEven(o.asNumber());
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. The
  // test follows the rounding, so 2147483647.4 still passes.
  if (!(d >= INT32_MIN && d <= INT32_MAX)) throw std::out_of_range("Util.Int: value out of range");
  return static_cast<int32_t>(d);
}

// Text keeps all its digits here, whereas a double holds each whole number exactly only up to
// 2^53. 9007199254740993 therefore survives as text but not as a number.
int64_t Util::Long(const engine::Value& o) {
  if (o.isString()) {
    const std::string& t = o.asString();
    int64_t x = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      throw std::invalid_argument("Util.Long: '" + t + "' is not a whole decimal number");
    return x;
  }
  double d = roundHalfEven(o.asNumber());
  // The upper bound is 2^63, one more than the largest int64_t, which a double cannot hold, so
  // that side is exclusive. The lower bound is exact and allowed.
  if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) throw std::out_of_range("Util.Long: value out of range");
  return static_cast<int64_t>(d);
}

float Util::NarrowFloat(double d) {
  // Infinities and NaN skip this branch and convert as they are.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Rounds to two decimals by way of hundredths: 1.236 becomes 123.6, then 124, then 1.24. An exact
// half goes to even, so 0.125 gives 0.12.
float Util::Float(const engine::Value& o) {
  double d = o.isString() ? ParseFloat(o.asString()).value_or(0) : o.asNumber();
  // Unparsable text stood in as 0 on the line above; this throws before that zero can be used.
  if (o.isString() && !ParseFloat(o.asString())) throw std::invalid_argument("Util.Float: '" + o.asString() + "' is not a number");
  return NarrowFloat(roundHalfEven(d * 100.0) / 100.0);
}

double Util::Random(double min, double max) {
  // The limit of 2e9 keeps both casts inside int. Random(1, 3) takes the integer overload and
  // gives 1 or 2, while Random(1, 3.5) or a bound of 3e9 takes the float one.
  if (std::floor(min) == min && std::floor(max) == max && std::fabs(min) < 2e9 && std::fabs(max) < 2e9)
    return engine::Random::range(static_cast<int>(min), static_cast<int>(max));
  return engine::Random::range(static_cast<float>(min), static_cast<float>(max));
}

// Keeps what follows the last underscore: "a_b_17" gives "17", "17" stays as it is, and "a_" gives
// an empty text.
std::string Util::Uid(const std::string& uid) {
  size_t p = uid.rfind('_');
  return p == std::string::npos ? uid : uid.substr(p + 1);
}

int64_t Util::GetTime() { return engine::Time::epochMillis(); }

engine::SceneObject* Util::Child(engine::SceneObject* go, const std::string& subnode) {
  return go ? go->findChild(subnode) : nullptr;
}

// Searches from the parent, so an object without a parent gives null.
engine::SceneObject* Util::Peer(engine::SceneObject* go, const std::string& subnode) {
  if (!go || !go->parent()) return nullptr;
  return go->parent()->findChild(subnode);
}

std::string Util::md5(const std::string& source) { return engine::md5Hex(source); }

std::string Util::md5file(const std::string& file) {
  std::string why;
  std::optional<std::string> d = engine::md5HexOfFile(file, &why);
  if (!d) throw std::runtime_error("md5file() fail, error:" + why + ": " + file);
  return *d;
}

void Util::ClearChild(engine::SceneObject* go) {
  if (!go) return;
  // Works on a copy of the child list, so destroying an object cannot disturb the loop. The
  // children go from last to first.
  std::vector<engine::SceneObject*> kids = go->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) engine::destroy(*it);
}

// Ends in a slash, so a file name can be appended directly.
std::string Util::DataPath() { return GlobalDefine::UserDataPath() + "/" + GlobalDefine::GameName() + "/"; }

std::string Util::AppContentPath() {
  const std::string& pkg = engine::Paths::package();
  const std::string& platform = engine::device().platform;
  // This form is a jar URL to an entry inside the package archive, not a path that plain file
  // calls can open.
  if (platform == "and") return "jar:file://" + pkg + "!/assets/";
  if (platform == "ios") return pkg + "/Raw/";
  return pkg + "/StreamingAssets/";
}

void Util::Log(const std::string& str) { engine::logInfo(str); }
void Util::LogWarning(const std::string& str) { engine::logWarning(str); }
void Util::LogError(const std::string& str) { engine::logError(str); }

// A null object returns null before the class is looked up, whereas an unknown or non-component
// class throws. The qualified name is tried first: "A" and "Door" look for "A.Door", then for
// "Door".
engine::Component* Util::AddComponent(engine::SceneObject* go, const std::string& assembly, const std::string& classname) {
  if (!go) return nullptr;
  const engine::ClassDesc* cls = engine::ClassRegistry::find(assembly + "." + classname);
  if (!cls) cls = engine::ClassRegistry::find(classname);  // our classes carry no module prefix
  if (!cls || !cls->isComponent) throw std::invalid_argument("Util.AddComponent: no component class " + assembly + "." + classname);
  return go->addComponent(*cls);
}

void Util::AddClick(engine::SceneObject* go, engine::lua::Function luafuc) {
  // The closure takes over the Lua reference and holds it until the handler is replaced or
  // destroyed.
  if (!go) return;
  // A released or closed function simply does nothing when clicked.
  engine::EventListener::get(go)->onClick = [f = std::move(luafuc)](engine::SceneObject*) {
    if (f) f.callVoid();
  };
}

// Multiplies the current values, so calls add up: scaling by 2 twice leaves the effect at 4 times
// its first size.
void Util::ScaleEffect(engine::SceneObject* eff, float scale) {
  if (!eff) return;
  for (auto* ps : eff->getComponentsInChildren<engine::ParticleSystem>(true)) {
    ps->startSize *= scale;
    ps->startSpeed *= scale;
    ps->startRotation *= scale;
    ps->gravityModifier *= scale;
  }
  eff->setLocalScale(eff->localScale() * scale);
}

engine::Object* Util::LoadPrefab(const std::string& name) { return engine::Resources::load(name); }

void Util::DoFile(const std::string& filename) {
  if (LuaManager* m = LuaManager::Instance()) m->DoFile(filename);
}

namespace {
int luaCallMethod(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  std::string module = engine::lua::checkString(L, 1);
  std::string func = engine::lua::checkString(L, 2);
  engine::ValueArray args = engine::lua::Arg<engine::ValueArray>::get(L, 3);
  LuaResults r;
  // CallMethod throws on Lua errors, and a C++ exception must not unwind through Lua's C frames,
  // so the call runs inside protect. The result leaves through r and is pushed afterwards.
  engine::lua::protect(L, [&] {
    r = Util::CallMethod(module, func, args);
    return 0;
  });
  // The script receives a single value however many the function returned: the whole list as one
  // value, or nil when there is none.
  if (!r) lua_pushnil(L);
  else engine::lua::pushValue(L, engine::Value(*r));
  return 1;
}
int luaCallGlobalMethod(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  std::string func = engine::lua::checkString(L, 1);
  engine::ValueArray args = engine::lua::Arg<engine::ValueArray>::get(L, 2);
  return engine::lua::protect(L, [&] {
    Util::CallGlobalMethod(func, args);
    return 0;
  });
}
// Both bounds are read as doubles, leaving Random to choose between whole and fractional results.
int luaRandom(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  double a = engine::lua::checkNumber(L, 1), b = engine::lua::checkNumber(L, 2);
  lua_pushnumber(L, Util::Random(a, b));
  return 1;
}
}  // namespace

void Util::RegisterLua(lua_State* L) {
  using namespace engine::lua;
  // DataPath reads as a value, not a call.
  static const engine::ClassDesc& desc = [] () -> const engine::ClassDesc& {
    auto* d = new engine::ClassDesc;
    d->name = "Util";
    engine::FieldDesc f;
    f.name = "DataPath";
    f.kind = engine::FieldKind::String;
    f.flags = engine::kLua | engine::kReadOnly;
    f.isStatic = true;
    // Computes the path when the field is read instead of storing it at registration; the object
    // argument is ignored because the field is static.
    f.get = [](engine::Object*) { return engine::Value(Util::DataPath()); };
    d->fields.push_back(std::move(f));
    return *d;
  }();
  registerClass(L, desc);
  registerFunctions(L, "Util",
                    {{"CallMethod", luaCallMethod},
                     {"CallGlobalMethod", luaCallGlobalMethod},
                     {"ClearMemory", fn<&Util::ClearMemory>},
                     {"Int", fn<&Util::Int>},
                     {"Float", fn<&Util::Float>},
                     {"Long", fn<&Util::Long>},
                     {"Random", luaRandom},
                     {"Uid", fn<&Util::Uid>},
                     {"GetTime", fn<&Util::GetTime>},
                     {"Child", fn<&Util::Child>},
                     {"Peer", fn<&Util::Peer>},
                     {"md5", fn<&Util::md5>},
                     {"md5file", fn<&Util::md5file>},
                     {"ClearChild", fn<&Util::ClearChild>},
                     {"AppContentPath", fn<&Util::AppContentPath>},
                     {"Log", fn<&Util::Log>},
                     {"LogWarning", fn<&Util::LogWarning>},
                     {"LogError", fn<&Util::LogError>},
                     {"AddComponent", fn<&Util::AddComponent>},
                     {"DoFile", fn<&Util::DoFile>},
                     {"AddClick", fn<&Util::AddClick>},
                     {"ScaleEffect", fn<&Util::ScaleEffect>},
                     {"LoadPrefab", fn<&Util::LoadPrefab>},
                     {"CheckEnvironment", fn<&Util::CheckEnvironment>}});
}

}  // namespace tessar
