#pragma once
// One reusable load slot of the asset manager; busy from the start of a load until its callback.
#include <functional>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace tessar {

class AssetManager;

class AssetRequest {
 public:
  // (asset path, object or null, the request, error text: always null)
  using RequestCallback = std::function<void(const std::string&, engine::Object*, AssetRequest*, const char*)>;

  explicit AssetRequest(AssetManager* host) : host_(host) {}

  void StartRequest(const std::string& assetPath, RequestCallback callback);
  void StartRequestAsync(const std::string& assetPath, RequestCallback callback);
  engine::Routine RequestSync(std::string assetPath, RequestCallback callback);
  engine::Routine RequestAsync(std::string assetPath, RequestCallback callback);
  engine::Routine RequestRes(std::string assetPath, RequestCallback callback);

  bool IsFree = true;

 private:
  void finish(const std::string& assetPath, engine::Object* obj, const RequestCallback& callback);
  AssetManager* host_;
};

}  // namespace tessar
