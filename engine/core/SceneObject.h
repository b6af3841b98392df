#pragma once
// A scene object: name, active flag, layer and tag, a transform, ordered children and components.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Math.h"

namespace engine {

class Component;
class Scene;

class SceneObject : public Object {
  ENGINE_CLASS(SceneObject, Object)

 public:
  // Creates an object in the active scene (or under a parent). The world owns it.
  static SceneObject* create(const std::string& name = "GameObject", SceneObject* parent = nullptr);
  ~SceneObject() override;

  // Hierarchy
  SceneObject* parent() const { return parent_; }
  void setParent(SceneObject* parent, bool worldPositionStays = true);
  const std::vector<SceneObject*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  SceneObject* child(int i) const;
  SceneObject* findChild(const std::string& relativePath) const;  // "a/b/c"; inactive children too
  SceneObject* findChildByName(const std::string& name) const;    // depth-first, any depth
  SceneObject* root();
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsLastSibling();
  void setAsFirstSibling();
  bool isChildOf(const SceneObject* other) const;
  std::string path() const;
  // Absolute path ("UI Root/Camera") or a plain name; only active objects, like the engine's find.
  static SceneObject* find(const std::string& pathOrName);
  static SceneObject* findWithTag(const std::string& tag);
  static std::vector<SceneObject*> findAllWithTag(const std::string& tag);

  // Activity, layer, tag
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool on);
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(const std::string& tag) const { return tag_ == tag; }
  Scene* scene() const;
  void dontDestroyOnLoad();

  // Transform: local values; world values computed through the parents. Every setter refuses a
  // value with a NaN or infinite component, a rotation of zero length, and a world value that
  // cannot be expressed under the parents (a parent scaled to zero): the refusal is logged and
  // the transform keeps its value. The queries touch nothing; NaN in gives NaN out.
  Vec3 localPosition() const { return localPos_; }
  Quat localRotation() const { return localRot_; }
  Vec3 localScale() const { return localScale_; }
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& r);
  void setLocalScale(const Vec3& s);
  Vec3 localEulerAngles() const;
  void setLocalEulerAngles(const Vec3& e);
  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const;
  Vec3 lossyScale() const;
  void setPosition(const Vec3& p);
  void setRotation(const Quat& r);
  void setEulerAngles(const Vec3& e);
  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;
  Mat4 localToWorld() const;
  Mat4 worldToLocal() const;
  Vec3 transformPoint(const Vec3& p) const;
  Vec3 inverseTransformPoint(const Vec3& p) const;
  Vec3 transformDirection(const Vec3& d) const;
  Vec3 inverseTransformDirection(const Vec3& d) const;
  void translate(const Vec3& d, bool worldSpace = false);
  void rotate(const Vec3& eulerDegrees, bool worldSpace = false);
  void lookAt(const Vec3& worldPoint, const Vec3& up = Vec3(0, 1, 0));
  uint64_t transformVersion() const;  // changes whenever this or a parent moved
  static uint64_t transformClock();  // changes whenever any object moved
  // While kept, every object moved is noted once until the notes are taken; an object stands for
  // its whole subtree. The collision world keeps it, so its sync visits what moved.
  static void keepMoveJournal(bool on);
  static std::vector<Handle<SceneObject>> takeMoveJournal();

  // Components
  Component* addComponent(const ClassDesc& cls);
  Component* addComponentByName(const std::string& className);
  template <class T>
  T* addComponent() {
    return static_cast<T*>(addComponent(T::staticClass()));
  }
  Component* getComponent(const ClassDesc& cls) const;
  template <class T>
  T* getComponent() const {
    return static_cast<T*>(getComponent(T::staticClass()));
  }
  template <class T>
  T* getOrAddComponent() {
    T* c = getComponent<T>();
    return c ? c : addComponent<T>();
  }
  std::vector<Component*> getComponents(const ClassDesc& cls) const;
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (Component* c : getComponents(T::staticClass())) out.push_back(static_cast<T*>(c));
    return out;
  }
  // Depth-first, this object first; includeInactive false skips inactive objects.
  Component* getComponentInChildren(const ClassDesc& cls, bool includeInactive = false) const;
  std::vector<Component*> getComponentsInChildren(const ClassDesc& cls, bool includeInactive = false) const;
  Component* getComponentInParent(const ClassDesc& cls) const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(getComponentInChildren(T::staticClass(), includeInactive));
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : getComponentsInChildren(T::staticClass(), includeInactive)) out.push_back(static_cast<T*>(c));
    return out;
  }
  template <class T>
  T* getComponentInParent() const {
    return static_cast<T*>(getComponentInParent(T::staticClass()));
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the named method on every component of this object that has it. With requireReceiver,
  // a message nobody takes is logged. Returns whether someone took it.
  bool sendMessage(const std::string& method, const Value& arg = {}, bool requireReceiver = false);
  bool broadcastMessage(const std::string& method, const Value& arg = {}, bool requireReceiver = false);

  bool destroying() const { return destroying_; }

 private:
  friend class World;
  friend class Component;
  void touch();
  void propagateActive(bool wasActive);
  void collect(std::vector<SceneObject*>& out, bool includeInactive) const;

  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Scene* scene_ = nullptr;
  bool active_ = true;
  bool destroying_ = false;
  int layer_ = 0;
  std::string tag_ = "Untagged";
  Vec3 localPos_{0};
  Quat localRot_{1, 0, 0, 0};
  Vec3 localScale_{1};
  uint64_t version_ = 1;
  uint64_t journaledAt_ = 0;
  size_t ownedAt_ = SIZE_MAX;  // its place in the world's list of scene objects
};

// Deferred destruction: the object (or component) goes at the end of the frame, or after `delay`
// seconds of game time. Handles read null from then on.
void destroy(Object* obj, float delay = 0);
// At once: callbacks run, the object leaves its parent and handles read null; its memory is freed
// at the end of the frame, never under a callback still running on it.
void destroyImmediate(Object* obj);

}  // namespace engine
