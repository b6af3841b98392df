// pb for Lua over one message type with every scalar kind, a nested message and a map.
// Input "d" + bytes: decoded and encoded again. Otherwise lines "field=number" (numbers read by
// strtod, so 1e10, inf and nan are reachable) make the table that is encoded.
#include <google/protobuf/descriptor.pb.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include <lua.hpp>

#include "FuzzSupport.h"
#include "engine/lua/NativeModules.h"

namespace {
namespace gp = google::protobuf;

// Builds the schema in memory as a serialized FileDescriptorSet, the form a compiled .proto file
// takes, so no schema file is needed at run time.
std::string descriptorSet() {
  gp::FileDescriptorSet set;
  gp::FileDescriptorProto* f = set.add_file();
  f->set_name("n.proto");
  f->set_syntax("proto3");
  gp::EnumDescriptorProto* e = f->add_enum_type();
  e->set_name("E");
  // proto3 requires the first enum value to be zero, so Z leads. NEG adds a negative number, which
  // takes the full ten bytes as a varint.
  for (auto [name, number] : {std::pair{"Z", 0}, {"ONE", 1}, {"NEG", -1}}) {
    auto* v = e->add_value();
    v->set_name(name);
    v->set_number(number);
  }
  gp::DescriptorProto* inner = f->add_message_type();
  inner->set_name("Inner");
  auto* iv = inner->add_field();
  iv->set_name("v");
  iv->set_number(1);
  iv->set_type(gp::FieldDescriptorProto::TYPE_SINT64);
  iv->set_label(gp::FieldDescriptorProto::LABEL_OPTIONAL);
  gp::DescriptorProto* m = f->add_message_type();
  m->set_name("N");
  using T = gp::FieldDescriptorProto;
  // A leading dot marks a fully qualified type name; the file sets no package, so ".E" and
  // ".Inner" sit at the root.
  struct Field {
    const char* name;
    T::Type type;
    bool repeated;
    const char* typeName;
  } fields[] = {{"i32", T::TYPE_INT32, false, nullptr},     {"u32", T::TYPE_UINT32, false, nullptr},
                {"i64", T::TYPE_INT64, false, nullptr},     {"u64", T::TYPE_UINT64, false, nullptr},
                {"s32", T::TYPE_SINT32, false, nullptr},    {"f32", T::TYPE_FIXED32, false, nullptr},
                {"sf64", T::TYPE_SFIXED64, false, nullptr}, {"d", T::TYPE_DOUBLE, false, nullptr},
                {"fl", T::TYPE_FLOAT, false, nullptr},      {"b", T::TYPE_BOOL, false, nullptr},
                {"s", T::TYPE_STRING, false, nullptr},      {"e", T::TYPE_ENUM, false, ".E"},
                {"many", T::TYPE_INT32, true, nullptr},     {"inner", T::TYPE_MESSAGE, false, ".Inner"},
                {"inners", T::TYPE_MESSAGE, true, ".Inner"}};
  // Numbers follow the order of the table: i32 is 1, many is 13 and inners is 15. Inserting a row
  // in the middle renumbers the later fields and changes what existing "d" inputs decode to.
  int number = 1;
  for (auto& fd : fields) {
    auto* p = m->add_field();
    p->set_name(fd.name);
    p->set_number(number++);
    p->set_type(fd.type);
    p->set_label(fd.repeated ? T::LABEL_REPEATED : T::LABEL_OPTIONAL);
    if (fd.typeName) p->set_type_name(fd.typeName);
  }
  std::string out;
  set.SerializeToString(&out);
  return out;
}

// Closed at exit, so the leak check sees every Lua allocation given back.
struct Closer {
  lua_State* L;
  ~Closer() { lua_close(L); }
};

// One Lua state is built on the first call and shared by all later inputs, so each run must leave
// its stack empty.
lua_State* state() {
  static Closer holder{[] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    engine::lua::luaopen_pb(s);
    lua_setglobal(s, "pb");
    std::string set = descriptorSet();
    luaL_loadstring(s, "return pb.load(...)");
    lua_pushlstring(s, set.data(), set.size());
    // Without the schema no input would reach the codec, so a failed load stops the run at once.
    if (lua_pcall(s, 1, 1, 0) != 0 || !lua_toboolean(s, -1)) __builtin_trap();
    lua_pop(s, 1);
    // The chunk is only compiled here and kept as a global function. Its first argument is unused,
    // which is why the caller pushes a nil before the bytes; a decode that yields nil is encoded
    // as an empty table.
    luaL_loadstring(s, "local t, b = ... return pb.encode('N', pb.decode('N', b) or {}) ");
    lua_setglobal(s, "roundTrip");
    luaL_loadstring(s, "return pb.encode('N', ...)");
    lua_setglobal(s, "encodeTable");
    return s;
  }()};
  return holder.L;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  lua_State* L = state();
  const std::string input = fuzz_support::text(data, size);
  if (!input.empty() && input[0] == 'd') {
    lua_getglobal(L, "roundTrip");
    lua_pushnil(L);
    lua_pushlstring(L, input.data() + 1, input.size() - 1);
    // A Lua error is an acceptable outcome for bad bytes, so the status is ignored; the call
    // leaves either one result or one message.
    lua_pcall(L, 2, 1, 0);
  } else {
    lua_getglobal(L, "encodeTable");
    lua_newtable(L);
    std::istringstream lines(input);
    std::string line;
    while (std::getline(lines, line)) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "many") {
        lua_newtable(L);
        std::istringstream parts(value);
        std::string part;
        // Lua lists start at 1, so "many=4,x,6" becomes {4, 0, 6}, as strtod gives 0 for text
        // without a number.
        for (int i = 1; std::getline(parts, part, ','); ++i) {
          lua_pushnumber(L, std::strtod(part.c_str(), nullptr));
          lua_rawseti(L, -2, i);
        }
      } else if (key == "inner") {
        lua_newtable(L);
        lua_pushnumber(L, std::strtod(value.c_str(), nullptr));
        lua_setfield(L, -2, "v");
      } else if (key == "s" || (key == "e" && !value.empty() && std::isalpha(static_cast<unsigned char>(value[0])))) {
        // An enum value starting with a letter goes in as a name: "e=ONE" passes a string, while
        // "e=-1" falls through to the number branch.
        lua_pushlstring(L, value.data(), value.size());
      } else if (key == "b") {
        lua_pushboolean(L, value == "true");
      } else {
        lua_pushnumber(L, std::strtod(value.c_str(), nullptr));
      }
      // A repeated key overwrites the earlier value, and unknown keys are stored too. "inners=1"
      // puts a plain number where a list of messages belongs.
      lua_setfield(L, -2, key.c_str());
    }
    lua_pcall(L, 1, 1, 0);
  }
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
