/*
 * Gives window tests a UIController whose assets come from JSON templates held in memory. A window
 * is put in with addWindow, a load looks it up and notes the result in held, and later requests
 * are answered from there without being recorded again. The library owns the templates and held
 * only points at them, so replacing a library entry leaves an older held pointer dangling.
 */
#pragma once
// The window manager's scene object ("UIController" with its "Camera" child) over a loader that
// serves real window templates, answering at once or, for asynchronous loads, on deliver().
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Label.h"
#include "src/core/UIController.h"
#include "support/TestSupport.h"

namespace core_ui_test {

class TemplateLoader : public engine::Component, public tessar::WindowAssetLoader {
  ENGINE_CLASS(TemplateLoader, engine::Component)

 public:
  std::map<std::string, std::unique_ptr<engine::Template>> library;  // what can be loaded
  // A failed lookup is kept too, as null, and is answered from here until UnloadAssetSub erases
  // it.
  std::map<std::string, engine::Object*> held;
  std::vector<std::string> requested;  // names asked of the "asset manager"
  std::vector<std::string> unloaded;
  struct Waiting {
    std::string name;
    ArgsCallback cb;
    engine::ValueArray args;
  };
  std::vector<Waiting> waiting;

  void LoadAssetSubArgs(const std::string& name, ArgsCallback cb, engine::ValueArray args) override {
    if (auto it = held.find(name); it != held.end()) return cb(name, it->second, args);
    requested.push_back(name);
    held[name] = find(name);
    cb(name, held[name], args);
  }
  void LoadAssetSubArgsAsync(const std::string& name, ArgsCallback cb, engine::ValueArray args) override {
    // An asset already held is answered inside the call, so an asynchronous caller must be ready
    // for its callback before this returns.
    if (auto it = held.find(name); it != held.end()) return cb(name, it->second, args);
    requested.push_back(name);
    waiting.push_back({name, std::move(cb), args});
  }
  void deliver() {
    // The list is taken over first, so a callback may queue new loads without disturbing the loop;
    // those wait for the next deliver().
    auto w = std::move(waiting);
    waiting.clear();
    for (auto& x : w) {
      held[x.name] = find(x.name);
      x.cb(x.name, held[x.name], x.args);
    }
  }
  engine::Object* GetAsset(const std::string& name) override {
    auto it = held.find(name);
    return it == held.end() ? nullptr : it->second;
  }
  void UnloadAssetSub(const std::string& name) override {
    unloaded.push_back(name);
    held.erase(name);
  }

  void addWindow(const std::string& assetName, const std::string& json) {
    std::string error;
    auto doc = nlohmann::json::parse(json);
    auto tpl = engine::Template::fromJson(doc, [](const std::string&) { return nullptr; }, &error);
    // A failed assertion leaves only this method: the library stays unchanged and the caller goes
    // on.
    ASSERT_TRUE(tpl) << error;
    library[assetName] = std::move(tpl);
  }

 private:
  engine::Object* find(const std::string& name) {
    auto it = library.find(name);
    return it == library.end() ? nullptr : it->second.get();
  }
};

class WindowTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Comes before addWindow below, whose JSON names Label by its type string.
    engine::Label::staticClass();
    tessar::UIController::callGlobalMethod = nullptr;
    manager = engine::SceneObject::create("UIController");
    loader = manager->addComponent<TemplateLoader>();
    camera = engine::SceneObject::create("Camera", manager);
    camera->addComponent<engine::EventCamera>();
    camera->addComponent<engine::Camera>();
    camera->addComponent<engine::AudioSource>();
    loader->addWindow("UI/Battle/critLabel", R"({"kind": "template", "root": {"name": "critLabel",
        "position": [5, 6, 7], "scale": [2, 2, 2],
        "components": [{"type": "Label", "fields": {"text": "crit"}}]}})");
    // Added last, when the loader on the same object and the "Camera" child with its components
    // already exist.
    ui = manager->addComponent<tessar::UIController>();
  }
  void TearDown() override {
    // The hook is static and would outlive the test, so it is cleared at both ends.
    tessar::UIController::callGlobalMethod = nullptr;
    WorldTest::TearDown();
  }

  std::vector<engine::SceneObject*> windowsNamed(const std::string& name) const {
    std::vector<engine::SceneObject*> out;
    for (auto* c : camera->children())
      if (c->name() == name && !c->destroying()) out.push_back(c);
    return out;
  }

  engine::SceneObject* manager = nullptr;
  engine::SceneObject* camera = nullptr;
  TemplateLoader* loader = nullptr;
  tessar::UIController* ui = nullptr;
};

}  // namespace core_ui_test
