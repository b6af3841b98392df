// What Lua sees of the update component.
#include "engine/lua/LuaBind.h"
#include "src/update/DownloadManager.h"

namespace tessar {
namespace {
DownloadManager* selfForLua() { return DownloadManager::self.get(); }
}  // namespace

void DownloadManager::describe(engine::ClassBuilder<DownloadManager>& b) {
  using namespace engine::lua;
  // The instance, as a static function: DownloadManager.self().
  b.lua("self", fn<&selfForLua>, true);
  b.lua("StartDown", method<&DownloadManager::StartDown>);
  b.lua("SetContinueLoad", method<&DownloadManager::SetContinueLoad>);
  b.lua("GetBaseUrl", method<&DownloadManager::GetBaseUrl>);
  b.lua("PingResServer", method<&DownloadManager::PingResServer>);
  b.lua("PingIP", fn<&DownloadManager::PingIP>, true);
}

}  // namespace tessar
