#pragma once
// Shaders are known by name; a material names its shader and holds typed properties and a render
// queue. A copy made from a material is a separate object: changing one leaves the other alone.
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/ClassDesc.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace engine {

class Shader : public Object {
  ENGINE_CLASS(Shader, Object)

 public:
  Shader() = default;
  // The shader of that name, made on first request and kept for the run; null for an empty name.
  static Shader* find(const std::string& name);
  // The queue a material of this shader uses unless it sets its own.
  int renderQueue = 2000;
  static void describe(ClassBuilder<Shader>& b);
};

enum HideFlags : unsigned { kHideNone = 0, kDontSave = 1, kDontUnloadUnused = 2 };

class Material : public Object {
  ENGINE_CLASS(Material, Object)

 public:
  Material() = default;
  explicit Material(Shader* shader);
  // A copy of every property, the shader and the queue; named like the source.
  explicit Material(const Material& source);
  static void describe(ClassBuilder<Material>& b);

  Shader* shader() const { return shader_.get(); }
  void setShader(Shader* s) { shader_ = s; }
  // The material's own queue, or its shader's when it has none (-1).
  int renderQueue() const;
  void setRenderQueue(int q) { renderQueue_ = q; }
  unsigned hideFlags = kHideNone;

  bool hasProperty(const std::string& name) const { return props_.count(name) != 0; }
  void setFloat(const std::string& name, float v) { props_[name] = v; }
  float getFloat(const std::string& name) const;
  // Integers are kept as floats, like the shaders read them.
  void setInt(const std::string& name, int v) { props_[name] = float(v); }
  int getInt(const std::string& name) const { return static_cast<int>(getFloat(name)); }
  void setColor(const std::string& name, const Color& c) { props_[name] = c; }
  Color getColor(const std::string& name) const;
  void setVector(const std::string& name, const Vec4& v) { props_[name] = v; }
  Vec4 getVector(const std::string& name) const;
  void setMatrix(const std::string& name, const Mat4& m) { props_[name] = m; }
  Mat4 getMatrix(const std::string& name) const;
  void setTexture(const std::string& name, Texture* t) { props_[name] = Handle<Texture>(t); }
  Texture* getTexture(const std::string& name) const;
  void setTextureOffset(const std::string& name, const Vec2& o) { st_[name].offset = o; }
  void setTextureScale(const std::string& name, const Vec2& s) { st_[name].scale = s; }
  Vec2 getTextureOffset(const std::string& name) const;
  Vec2 getTextureScale(const std::string& name) const;

  // The main texture and colour: "_MainTex" and "_Color".
  Texture* mainTexture() const { return getTexture("_MainTex"); }
  void setMainTexture(Texture* t) { setTexture("_MainTex", t); }
  Vec2 mainTextureOffset() const { return getTextureOffset("_MainTex"); }
  void setMainTextureOffset(const Vec2& o) { setTextureOffset("_MainTex", o); }
  Vec2 mainTextureScale() const { return getTextureScale("_MainTex"); }
  void setMainTextureScale(const Vec2& s) { setTextureScale("_MainTex", s); }
  Color color() const { return getColor("_Color"); }
  void setColor(const Color& c) { setColor("_Color", c); }

  void copyPropertiesFrom(const Material& other);

 private:
  using Prop = std::variant<float, Color, Vec4, Mat4, Handle<Texture>>;
  struct TexST {
    Vec2 offset{0, 0};
    Vec2 scale{1, 1};
  };
  Handle<Shader> shader_;
  int renderQueue_ = -1;
  std::map<std::string, Prop> props_;
  std::map<std::string, TexST> st_;
};

}  // namespace engine
