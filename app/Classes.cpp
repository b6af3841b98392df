#include "app/Classes.h"

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/Bundle.h"
#include "engine/assets/BundleManifest.h"
#include "engine/audio/Audio.h"
#include "engine/core/ClassDesc.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/data/DataAssets.h"
#include "engine/data/Template.h"
#include "engine/fx/AnimatedEffect.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/fx/EffectAttach.h"
#include "engine/lua/LuaLooper.h"
#include "engine/nav/GraphModifier.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/NodeLink.h"
#include "engine/nav/PathRequester.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/DragDropItem.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Panel.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Spring.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Tween.h"
#include "engine/ui/Tweens.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetCollider.h"
#include "src/battle/BattleClasses.h"
#include "src/core/CoreAppClasses.h"
#include "src/core/GameLogger.h"
#include "src/core/Holders.h"
#include "src/core/LuaManager.h"
#include "src/core/SingleLuaCtrller.h"
#include "src/core/TriggerCallLuaMethod.h"
#include "src/core/UIController.h"
#include "src/core/UILuaBehaviour.h"
#include "src/core/UILuaController.h"
#include "src/core/UILuaTransform.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetScene.h"
#include "src/resources/LightMapPrefab.h"
#include "src/resources/LightMapSetting.h"
#include "src/resources/PrefabLightmap.h"
#include "src/resources/ThreadExecuter.h"
#include "src/ui/ResetTweenPos.h"
#include "src/ui/UIEffectManager.h"
#include "src/update/DownloadManager.h"

namespace tessar::app {
namespace {
template <class T>
void touch() {
  (void)T::staticClass();
}
}  // namespace

void registerAllClasses() {
  registerCoreAppClasses();
  touch<engine::Animation>();
  touch<engine::AnimationClip>();
  touch<engine::Animator>();
  touch<engine::AnimatorController>();
  touch<engine::AnimatorOverrideController>();
  touch<engine::Avatar>();
  touch<engine::Bundle>();
  touch<engine::BundleManifest>();
  touch<engine::AudioClip>();
  touch<engine::AudioSource>();
  touch<engine::Component>();
  touch<engine::SceneObject>();
  touch<engine::TextAsset>();
  touch<engine::DataAsset>();
  touch<engine::Template>();
  touch<engine::AnimatedEffect>();
  touch<engine::CurveAnimation>();
  touch<engine::EffectAttach>();
  touch<engine::lua::Looper>();
  touch<engine::GraphModifier>();
  touch<engine::NavWorld>();
  touch<engine::NodeLink>();
  touch<engine::PathRequester>();
  touch<engine::CharacterController>();
  touch<engine::Collider>();
  touch<engine::BoxCollider>();
  touch<engine::SphereCollider>();
  touch<engine::CapsuleCollider>();
  touch<engine::MeshCollider>();
  touch<engine::Camera>();
  touch<engine::Projector>();
  touch<engine::Terrain>();
  touch<engine::Shader>();
  touch<engine::Material>();
  touch<engine::Mesh>();
  touch<engine::ParticleSystem>();
  touch<engine::Renderer>();
  touch<engine::MeshFilter>();
  touch<engine::MeshRenderer>();
  touch<engine::SkinnedMeshRenderer>();
  touch<engine::ParticleSystemRenderer>();
  touch<engine::LineRenderer>();
  touch<engine::TrailRenderer>();
  touch<engine::Texture>();
  touch<engine::RenderTexture>();
  touch<engine::Button>();
  touch<engine::DragDropRoot>();
  touch<engine::DragDropContainer>();
  touch<engine::DragDropItem>();
  touch<engine::EventCamera>();
  touch<engine::EventListener>();
  touch<engine::Label>();
  touch<engine::Grid>();
  touch<engine::Table>();
  touch<engine::Panel>();
  touch<engine::ProgressBar>();
  touch<engine::Slider>();
  touch<engine::ScrollView>();
  touch<engine::DragScrollView>();
  touch<engine::PositionSpring>();
  touch<engine::PanelSpring>();
  touch<engine::SpriteAtlas>();
  touch<engine::Sprite>();
  touch<engine::TextureWidget>();
  touch<engine::Toggle>();
  touch<engine::Tween>();
  touch<engine::PositionTween>();
  touch<engine::ScaleTween>();
  touch<engine::AlphaTween>();
  touch<engine::RotationTween>();
  touch<engine::ColorTween>();
  touch<engine::UiRoot>();
  touch<engine::Widget>();
  touch<engine::WidgetCollider>();
  touch<tessar::GameLogger>();
  touch<tessar::StringHolder>();
  touch<tessar::LuaManager>();
  touch<tessar::SingleLuaCtrller>();
  touch<tessar::TriggerCallLuaMethod>();
  touch<tessar::UIController>();
  touch<tessar::UILuaBehaviour>();
  touch<tessar::UILuaController>();
  touch<tessar::UILuaTransform>();
  touch<tessar::AssetLoader>();
  touch<tessar::MainCityAssetLoader>();
  touch<tessar::AssetManager>();
  touch<tessar::AssetScene>();
  touch<tessar::LightMapPrefab>();
  touch<tessar::LightMapPrefabAB>();
  touch<tessar::LightMapConfig>();
  touch<tessar::LightMapSetting>();
  touch<tessar::PrefabLightmap>();
  touch<tessar::ThreadExecuter>();
  touch<tessar::FileThreadLoader>();
  touch<tessar::ResetTweenPos>();
  touch<tessar::UIEffectManager>();
  touch<tessar::DownloadManager>();
  tessar::battle::registerClasses();
}

}  // namespace tessar::app
