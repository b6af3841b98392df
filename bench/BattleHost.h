#pragma once
// The Lua host a battle benchmark runs on: the bootstrap and the given main.lua in a fresh user
// data folder, the timer manager, the Lua manager started, and a walkable 60x60 floor.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include "app/Classes.h"
#include "engine/core/Runtime.h"
#include "engine/core/Device.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Thread.h"
#include "engine/data/Layers.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Paths.h"
#include "src/core/LuaManager.h"
#include "src/core/TimerManager.h"
#include "src/resources/AssetPosition.h"

namespace bench {

// Returns the user data folder, for the caller to remove.
inline std::filesystem::path startBattleHost(const std::string& name, const std::string& mainLua) {
  namespace fs = std::filesystem;
  engine::markMainThread();
  tessar::app::registerAllClasses();
  engine::Random::seed(1);
  fs::path dir = fs::temp_directory_path() / ("tessar-" + name + "-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "lua");
  std::string listing;
  auto add = [&](const std::string& rel, const std::string& text) {
    std::ofstream(dir / rel, std::ios::binary) << text;
    listing += rel + "=" + std::to_string(text.size()) + "," + engine::md5Hex(text) + "\n";
  };
  std::ifstream boot(fs::path(TESSAR_SOURCE_DIR) / "content/files/lua/bootstrap.lua");
  add("lua/bootstrap.lua", std::string(std::istreambuf_iterator<char>(boot), {}));
  add("lua/main.lua", mainLua);
  std::ofstream(dir / "files.txt") << listing;
  std::ofstream(dir / "filesmd5.txt") << listing;
  engine::Paths::setUserData(dir.string());
  tessar::AssetPosition::Instance().Init();
  new QAV::TimerManager();
  engine::SceneObject::create("LuaManager")->addComponent<tessar::LuaManager>();
  engine::Runtime::step(0.02f);
  tessar::LuaManager::Instance()->InitStart();

  auto* floor = engine::SceneObject::create("floor");
  floor->setPosition(engine::Vec3(0, -0.5f, 0));
  floor->setLayer(engine::Layers::nameToLayer("walkable"));
  floor->addComponent<engine::BoxCollider>()->setSize(engine::Vec3(60, 1, 60));
  return dir;
}

// An inactive unit body: a 0.3 by 1.6 character controller standing on its point.
inline engine::SceneObject* unitObject(const std::string& name, engine::Vec3 at, const std::string& layer) {
  engine::SceneObject* o = engine::SceneObject::create(name);
  o->setActive(false);
  o->setPosition(at);
  o->setLayer(engine::Layers::nameToLayer(layer));
  auto* cc = o->addComponent<engine::CharacterController>();
  cc->setRadius(0.3f);
  cc->setHeight(1.6f);
  cc->setCenter(engine::Vec3(0, 0.81f, 0));
  return o;
}

}  // namespace bench
