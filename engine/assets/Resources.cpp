/*
 * Loads package files by name and keeps the resulting objects in one cache that owns them, so
 * callers get plain pointers that last until unloadAll. An asset load tries a JSON document first
 * and falls back to text. The async forms post the same load to MainQueue. Neither the cache nor
 * the list of running loads has a lock, so loads must stay on one thread.
 */
#include "engine/assets/Resources.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/assets/Bundle.h"
#include "engine/core/Log.h"
#include "engine/core/Thread.h"
#include "engine/data/Document.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace engine {
namespace {
std::map<std::string, std::unique_ptr<Object>>& cache() {
  // Never deleted, so cached objects are not destroyed during static teardown at exit.
  static auto* m = new std::map<std::string, std::unique_ptr<Object>>();
  return *m;
}

// Resource names come from lists that arrive with downloads: keep them inside the package folder.
bool safeName(const std::string& name) {
  if (isSafeRelativePath(name)) return true;
  logError("[Resources] refused resource name: " + name);
  return false;
}

Object* store(const std::string& key, std::unique_ptr<Object> o) {
  Object* raw = o.get();
  cache()[key] = std::move(o);
  return raw;
}
}  // namespace

TextAsset* Resources::loadText(const std::string& name) {
  if (!safeName(name)) return nullptr;
  // The prefix lets one name be cached both as text and as an asset, and makes the cast below
  // valid, since only text assets are stored under it.
  std::string key = "text:" + name;
  auto it = cache().find(key);
  if (it != cache().end()) return static_cast<TextAsset*>(it->second.get());
  // The exact name comes first, and a file that can't be read passes the turn to the next ending.
  // A miss is not cached, so a file that appears later is found.
  for (const char* ext : {"", ".bytes", ".txt", ".json"}) {
    std::string path = joinPath(Paths::package(), name + ext);
    if (!fileExists(path)) continue;
    auto bytes = readFileBytes(path);
    if (!bytes) continue;
    auto t = std::make_unique<TextAsset>(std::move(*bytes));
    auto slash = name.find_last_of('/');
    t->setName(slash == std::string::npos ? name : name.substr(slash + 1));
    return static_cast<TextAsset*>(store(key, std::move(t)));
  }
  return nullptr;
}

Object* Resources::load(const std::string& name) {
  if (!safeName(name)) return nullptr;
  std::string key = "asset:" + name;
  auto it = cache().find(key);
  if (it != cache().end()) return it->second.get();
  static std::vector<std::string> loading;  // a document that refers to itself must not recurse
  if (std::find(loading.begin(), loading.end(), name) != loading.end()) return nullptr;
  std::string path = joinPath(Paths::package(), name + ".json");
  if (fileExists(path)) {
    loading.push_back(name);
    // Takes the name off again on each way out, including the returns below; a name left behind
    // would make later uncached loads of it give null.
    struct Pop {
      ~Pop() { loading.pop_back(); }
    } pop;
    auto bytes = readFileBytes(path);
    std::string error;
    auto doc = bytes ? parseJsonText(*bytes, &error) : std::nullopt;
    if (doc && documentKind(*doc)) {
      auto slash = name.find_last_of('/');
      std::string objName = slash == std::string::npos ? name : name.substr(slash + 1);
      // References look in bundles first, then here. If a refers to b and b to a, the inner load
      // of a finds its name in `loading` and gives null.
      auto resolver = [](const std::string& n) -> Object* {
        Object* o = Bundle::findAsset(n);
        return o ? o : Resources::load(n);
      };
      auto o = createAssetFromDocument(*doc, objName, resolver, &error);
      if (o) return store(key, std::move(o));
      // A document of a known kind that fails to build gives null, with no fallback to text.
      logError("[Resources] " + path + ": " + error);
      return nullptr;
    }
  }
  return loadText(name);
}

std::shared_ptr<ResourceLoadOperation> Resources::loadAsync(const std::string& name) {
  auto op = std::make_shared<ResourceLoadOperation>();
  // The lambda shares ownership of the operation, so it survives a caller that drops it. The
  // result is set before `done`, which also turns true when nothing was found.
  MainQueue::post([op, name] {
    op->result = Handle<Object>(Resources::load(name));
    op->done = true;
  });
  return op;
}

std::shared_ptr<ResourceLoadOperation> Resources::loadTextAsync(const std::string& name) {
  auto op = std::make_shared<ResourceLoadOperation>();
  MainQueue::post([op, name] {
    op->result = Handle<Object>(Resources::loadText(name));
    op->done = true;
  });
  return op;
}

void Resources::unloadAll() { cache().clear(); }

}  // namespace engine
