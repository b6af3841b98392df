/*
 * Runs an asset load as a routine on the host manager and reports the outcome through a callback.
 * Both start methods mark the slot busy, then pick a routine by the global resources switch. The
 * three routines differ in how they obtain the object and meet again in finish, which frees the
 * slot and calls back.
 */
#include "src/resources/AssetRequest.h"

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "src/core/GlobalDefine.h"
#include "src/resources/AssetBundleManager.h"
#include "src/resources/AssetManager.h"

namespace tessar {

void AssetRequest::StartRequest(const std::string& assetPath, RequestCallback callback) {
  IsFree = false;
  if (GlobalDefine::IsUseResources())
    host_->startRoutine(RequestRes(assetPath, std::move(callback)));
  else
    host_->startRoutine(RequestSync(assetPath, std::move(callback)));
}

// With the resources switch on, this takes the same route as StartRequest; the two differ only
// when bundles are used.
void AssetRequest::StartRequestAsync(const std::string& assetPath, RequestCallback callback) {
  IsFree = false;
  if (GlobalDefine::IsUseResources())
    host_->startRoutine(RequestRes(assetPath, std::move(callback)));
  else
    host_->startRoutine(RequestAsync(assetPath, std::move(callback)));
}

void AssetRequest::finish(const std::string& assetPath, engine::Object* obj, const RequestCallback& callback) {
  if (!obj) {
    engine::logError("加载资源失败, 请确认资源是否存在: " + assetPath);
    // The same in English for script writers; the callbacks get nil.
    engine::logError("Asset load failed: " + assetPath + " is in no bundle or resource; its callbacks get nil");
  }
  // Free before the owners hear of it, so a failing owner cannot keep the request busy.
  IsFree = true;
  if (callback) callback(assetPath, obj, this, nullptr);
}

// The path and callback are taken by value because the routine's frame must own them after the
// starting call has returned.
engine::Routine AssetRequest::RequestSync(std::string assetPath, RequestCallback callback) {
  engine::Object* obj = AssetBundleManager::Instance()->DoGetAsset(assetPath);
  finish(assetPath, obj, callback);
  co_await engine::nextFrame();
}

engine::Routine AssetRequest::RequestAsync(std::string assetPath, RequestCallback callback) {
  // The holder carries the result across the wait and lives until the routine ends, so it outlasts
  // the callback.
  auto holder = std::make_shared<YieldArg>();
  co_await AssetBundleManager::Instance()->GetAssetAsync(assetPath, holder);
  finish(assetPath, holder->m_Obj.get(), callback);
  co_await engine::nextFrame();
}

engine::Routine AssetRequest::RequestRes(std::string assetPath, RequestCallback callback) {
  co_await engine::nextFrame();
  auto op = engine::Resources::loadAsync(assetPath);
  co_await engine::operation(op);
  finish(assetPath, op->asset(), callback);
}

}  // namespace tessar
