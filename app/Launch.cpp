#include "app/Launch.h"

#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/assets/Resources.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/ui/Label.h"
#include "src/core/UILuaController.h"

namespace tessar::app {

bool buildLauncherScene(const std::string& name, std::string& error) {
  if (!engine::isSafeRelativePath(name)) {
    error = "bad scene name '" + name + "'";
    return false;
  }
  std::string path = engine::joinPath(engine::Paths::package(), "scenes/" + name + ".json");
  auto text = engine::readFileBytes(path);
  if (!text) {
    error = "cannot read the launcher scene " + path;
    return false;
  }
  auto doc = engine::parseJsonText(*text, error);
  if (!doc) {
    error = path + ": " + error;
    return false;
  }
  engine::World& w = engine::World::get();
  engine::Scene* scene = w.createScene(name);
  w.setActiveScene(scene);
  auto resolver = [](const std::string& asset) { return engine::Resources::load(asset); };
  if (!engine::buildScene(*doc, scene, resolver, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

ConsoleReporter::ConsoleReporter() {
  engine::LogHub::setEcho(false);
  logId_ = engine::LogHub::subscribe([this](const engine::LogLine& l) {
    if (lineOpen_) {
      std::fputs("\n", stdout);
      std::fflush(stdout);
      lineOpen_ = false;
      last_.clear();
    }
    std::fprintf(stderr, "[%s] %s\n", engine::logKindName(l.kind), l.text.c_str());
  });
}

ConsoleReporter::~ConsoleReporter() {
  finish();
  engine::LogHub::unsubscribe(logId_);
  engine::LogHub::setEcho(true);
}

void ConsoleReporter::poll() {
  auto* screen = engine::SceneObject::find("UI Root/Camera/Loading4Update");
  auto* ctl = screen ? screen->getComponent<UILuaController>() : nullptr;
  if (!ctl || ctl->m_ArrTransform.size() < 3) return;
  auto text = [&](size_t i) {
    auto* o = ctl->m_ArrTransform[i].get();
    auto* label = o ? o->getComponent<engine::Label>() : nullptr;
    return label ? label->text() : std::string();
  };
  std::string line = text(1) + "  " + text(2);
  if (line == last_ || line == "  ") return;
  last_ = line;
  std::fprintf(stdout, "\r\033[K%s", line.c_str());
  std::fflush(stdout);
  lineOpen_ = true;
}

void ConsoleReporter::finish() {
  if (lineOpen_) {
    std::fputs("\n", stdout);
    std::fflush(stdout);
    lineOpen_ = false;
  }
}

}  // namespace tessar::app
