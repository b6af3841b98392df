/*
 * Keeps a process-wide map from class name to description, and answers name and ancestry lookups
 * by walking the base chain. Registry calls share one mutex; the chain walks take no lock.
 */
#include "engine/core/ClassDesc.h"

#include <mutex>

namespace engine {
namespace {
std::map<std::string, const ClassDesc*>& reg() {
  static std::map<std::string, const ClassDesc*> r;
  return r;
}
std::mutex& regMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

// The class's own fields are tried before its base's, so a redeclared name hides the inherited
// one.
const FieldDesc* ClassDesc::findField(const std::string& n) const {
  for (const ClassDesc* c = this; c; c = c->base)
    for (auto& f : c->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodDesc* ClassDesc::findMethod(const std::string& n) const {
  for (const ClassDesc* c = this; c; c = c->base)
    for (auto& m : c->methods)
      if (m.name == n) return &m;
  return nullptr;
}

bool ClassDesc::derivesFrom(const ClassDesc& other) const {
  for (const ClassDesc* c = this; c; c = c->base)
    if (c == &other) return true;
  return false;
}

void ClassRegistry::add(const ClassDesc* desc) {
  std::lock_guard lock(regMutex());
  // Stores only the pointer, so the description must outlive the registry's use of it; a second
  // one with the same name replaces the first.
  reg()[desc->name] = desc;
}

const ClassDesc* ClassRegistry::find(const std::string& name) {
  std::lock_guard lock(regMutex());
  auto it = reg().find(name);
  return it == reg().end() ? nullptr : it->second;
}

std::vector<const ClassDesc*> ClassRegistry::all() {
  std::lock_guard lock(regMutex());
  std::vector<const ClassDesc*> out;
  for (auto& [n, d] : reg()) out.push_back(d);
  return out;
}

}  // namespace engine
