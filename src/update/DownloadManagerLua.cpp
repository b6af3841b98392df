// What Lua sees of the update component.
#include "engine/lua/LuaBind.h"
#include "src/update/DownloadManager.h"

namespace tessar {

void DownloadManager::describe(engine::ClassBuilder<DownloadManager>& b) {
  using namespace engine::lua;
  // The instance, as scripts write it: DownloadManager.self (nil when there is none).
  b.staticField("self", &DownloadManager::self, engine::kLua | engine::kReadOnly);
  b.lua("StartDown", method<&DownloadManager::StartDown>);
  b.lua("SetContinueLoad", method<&DownloadManager::SetContinueLoad>);
  b.lua("GetBaseUrl", method<&DownloadManager::GetBaseUrl>);
  b.lua("PingResServer", method<&DownloadManager::PingResServer>);
  b.lua("PingIP", fn<&DownloadManager::PingIP>, true);
}

}  // namespace tessar
