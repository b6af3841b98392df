/*
 * Keeps shaders in a table by name and a material's values in one map from name to a variant, with
 * texture offsets and scales in a second map. A setter replaces whatever type the name held
 * before, while a getter asks for its own type and falls back to a neutral default. Loading goes
 * through describe, whose list properties check each [name, value] pair and then call those same
 * setters. Materials that name the same shader share one Shader object.
 */
#include "engine/render/Material.h"

#include <memory>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {
// Null both when the name is absent and when it holds another type, so callers need a single
// check. The pointer leads into the map, so it must not be kept across a change to that entry.
template <class T>
const T* prop(const std::map<std::string, std::variant<float, Color, Vec4, Mat4, Handle<Texture>>>& m,
              const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : std::get_if<T>(&it->second);
}

// Property lists in data: [["_Name", value], ...].
template <class F>
void eachPair(const Value& v, const char* what, F&& fn) {
  // A malformed entry is logged and skipped; the rest of the list is still applied.
  for (auto& e : v.asArray()) {
    if (!e.isArray() || e.asArray().size() != 2 || !e.asArray()[0].isString()) {
      logError(std::string("[Material] a ") + what + " entry must be [name, value]: " + e.toText());
      continue;
    }
    fn(e.asArray()[0].asString(), e.asArray()[1]);
  }
}

// Takes up to four numbers from an array, leaving absent components at 0 and ignoring extras: [2,
// 3] gives (2, 3, 0, 0).
Vec4 toVec4(const Value& v) {
  if (v.isArray()) {
    Vec4 out(0);
    auto& a = v.asArray();
    for (size_t i = 0; i < a.size() && i < 4; ++i) out[int(i)] = float(a[i].asNumber());
    return out;
  }
  return v.asVec4();
}
}  // namespace

Shader* Shader::find(const std::string& name) {
  if (name.empty()) return nullptr;
  // Kept for the whole run and never destroyed: shaders outlive every material, and the object
  // table they are registered in may already be gone at exit.
  static auto* known = new std::map<std::string, Shader*>();
  auto& s = (*known)[name];
  if (!s) {
    s = new Shader();
    s->setName(name);
  }
  return s;
}

void Shader::describe(ClassBuilder<Shader>& b) { b.field("renderQueue", &Shader::renderQueue); }

Material::Material(Shader* shader) : shader_(shader) {}

// The Object base is default-constructed rather than copied, so the name has to be carried over by
// hand.
Material::Material(const Material& source) : Object() {
  setName(source.name());
  copyPropertiesFrom(source);
  shader_ = source.shader_;
  renderQueue_ = source.renderQueue_;
  hideFlags = source.hideFlags;
}

void Material::describe(ClassBuilder<Material>& b) {
  b.property("shader", FieldKind::String, [](Material* m) { return m->shader() ? m->shader()->name() : std::string(); },
             [](Material* m, const Value& v) { m->setShader(Shader::find(v.asString())); }, kDefault);
  b.property("renderQueue", FieldKind::Int, [](Material* m) { return m->renderQueue(); },
             [](Material* m, const Value& v) { m->setRenderQueue(static_cast<int>(v.asInt())); }, kDefault);
  // The getter gives an empty Value, so the list can be set through the description but not read
  // back. Entries are merged into the properties already present.
  b.property("floats", FieldKind::Array, [](Material*) { return Value(); },
             [](Material* m, const Value& v) {
               eachPair(v, "floats", [&](const std::string& n, const Value& x) { m->setFloat(n, float(x.asNumber())); });
             },
             kSerialized);
  b.property("colors", FieldKind::Array, [](Material*) { return Value(); },
             [](Material* m, const Value& v) {
               eachPair(v, "colors", [&](const std::string& n, const Value& x) {
                 Vec4 c = toVec4(x);
                 // Three components mean an opaque colour: [1, 0, 0] gets alpha 1 here, where
                 // toVec4 alone leaves it at 0.
                 if (x.isArray() && x.asArray().size() == 3) c.w = 1;
                 m->setColor(n, Color{c.x, c.y, c.z, c.w});
               });
             },
             kSerialized);
  b.property("vectors", FieldKind::Array, [](Material*) { return Value(); },
             [](Material* m, const Value& v) {
               eachPair(v, "vectors", [&](const std::string& n, const Value& x) { m->setVector(n, toVec4(x)); });
             },
             kSerialized);
  b.property("textures", FieldKind::Array, [](Material*) { return Value(); },
             [](Material* m, const Value& v) {
               eachPair(v, "textures", [&](const std::string& n, const Value& x) {
                 // A missing texture is logged but still stored as a null entry, so hasProperty is
                 // true for its name.
                 auto* t = x.asObjectOf<Texture>();
                 if (!t) logError("[Material] texture " + n + " is missing");
                 m->setTexture(n, t);
               });
             },
             kSerialized);
}

// Any negative queue counts as unset, not just -1. Without a shader the result is 2000, the same
// as a new shader's default.
int Material::renderQueue() const {
  if (renderQueue_ >= 0) return renderQueue_;
  return shader_ ? shader_->renderQueue : 2000;
}

float Material::getFloat(const std::string& name) const {
  auto* p = prop<float>(props_, name);
  return p ? *p : 0.f;
}
// A value stored as a vector can be read as a colour, and getVector does the reverse, so the two
// setters are interchangeable for readers.
Color Material::getColor(const std::string& name) const {
  if (auto* p = prop<Color>(props_, name)) return *p;
  if (auto* v = prop<Vec4>(props_, name)) return Color{v->x, v->y, v->z, v->w};
  return Color{0, 0, 0, 0};
}
Vec4 Material::getVector(const std::string& name) const {
  if (auto* p = prop<Vec4>(props_, name)) return *p;
  if (auto* c = prop<Color>(props_, name)) return Vec4(c->r, c->g, c->b, c->a);
  return Vec4(0);
}
Mat4 Material::getMatrix(const std::string& name) const {
  auto* p = prop<Mat4>(props_, name);
  return p ? *p : Mat4(1.f);
}
Texture* Material::getTexture(const std::string& name) const {
  auto* p = prop<Handle<Texture>>(props_, name);
  return p ? p->get() : nullptr;
}
Vec2 Material::getTextureOffset(const std::string& name) const {
  auto it = st_.find(name);
  return it == st_.end() ? Vec2(0, 0) : it->second.offset;
}
Vec2 Material::getTextureScale(const std::string& name) const {
  auto it = st_.find(name);
  return it == st_.end() ? Vec2(1, 1) : it->second.scale;
}

void Material::copyPropertiesFrom(const Material& other) {
  props_ = other.props_;
  st_ = other.st_;
}

}  // namespace engine
