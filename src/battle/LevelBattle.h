#pragma once
// The component that stands for one battle scene: its action manager, label queue, monster list,
// online actors and the services the actors, skills, AIs and buffs share.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Shared.h"
#include "engine/lua/LuaRef.h"
#include "src/battle/BattleTypes.h"

namespace tessar {

class ActionMrg;
class Actor;
class DieDropItem;
class DropItem;
class AssetLoader;
class BattleLabelManager;
class MapMaker;
class MapMaker2;
class Obstacles;
class PlayerController;
class PVXActor;
class Room;

class LevelBattle : public engine::Component {
  ENGINE_CLASS(LevelBattle, engine::Component)

 public:
  static void describe(engine::ClassBuilder<LevelBattle>& b);

  // Weak: reads null once the scene's battle is gone, though nothing clears it.
  static engine::Handle<LevelBattle> _instance;
  engine::Handle<AssetLoader> m_assetLoader;
  engine::Handle<MapMaker> m_mapMaker;
  engine::Handle<MapMaker2> m_mapMaker2;
  engine::Strong<ActionMrg> m_actionMrg;
  engine::Handle<PlayerController> m_playerController;
  engine::Handle<engine::Object> m_assetDropCoin;
  engine::Handle<engine::Object> m_assetDropSkillPoint;
  int32_t PvpBattle = 0;
  bool PVX_BATTLE = false;
  bool PVX_BATTLE_LUA = false;
  engine::Handle<PVXActor> m_pvxMasterActor;
  float ACTOR_ROTATE_SPEED = 5;
  engine::Strong<BattleLabelManager> battleLabelManager;
  engine::Handle<engine::SceneObject> UIBattleIconCoin;
  std::vector<engine::Handle<Actor>> m_monsterList;
  std::map<std::string, engine::Handle<PVXActor>> m_pvxActors;
  bool bPause = false;
  bool m_bTestLuaScene = false;
  std::vector<engine::Handle<Obstacles>> obstacleList;
  // The hero's death items lying on the floor, by unique id.
  std::map<std::string, engine::Handle<DieDropItem>> dieItems;
  // The floor items lying in the scene by unique id, so scripts can reach one to pick it up.
  std::map<std::string, engine::Handle<DropItem>> dropItems;
  float time = 0;

  LevelBattle();
  ~LevelBattle() override;
  static LevelBattle* getInstance() { return _instance.get(); }
  static void resetStatics() { _instance.reset(); }

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  void setPause(bool bPauseGame) { bPause = bPauseGame; }
  bool getIsPause() const { return bPause; }
  void SetPlayer(engine::SceneObject* obj);
  void RelivePlayer();
  bool IsPlayerDie() const;

  void addMonster2List(Actor* monster);
  void removeMonsterList(Actor* monster);
  void cleanMonster();
  std::vector<Actor*> getMonsterList() const;
  Actor* getActorById(const std::string& id) const;

  void addPvxActor2Dic(PVXActor* actor);
  void removePvxActorFromDic(PVXActor* actor);
  PVXActor* getPvxActorByUid(const std::string& uid) const;

  bool isCrit(Actor* atk, Actor* def);
  bool isMiss(Actor* atk, Actor* def);
  float getBlockPer();
  int calSkillDamage(Actor*, Actor*, int, bool, const std::string&, bool) { return 0; }

  static bool canMove(const engine::Vec3& pos);
  std::vector<Actor*> getEnemy(ActorCamp camp, const engine::Vec3& pos, float radius);

  void chnageEffectSpeed(engine::SceneObject* eff, float atkSpeed);
  float getEffectDuration(engine::SceneObject* eff);
  float getEffectTime(const std::string& path);
  float getAnimtorTime(engine::Object* anim, const std::string& strAnim);
  void checkSkillEffect(engine::SceneObject* eff, Actor* atk, int32_t skillId);

  void WaitOneFrame();
  engine::SceneObject* getRoomTransformById(int nodeId);
  engine::Vec3 getActorPosByServer(int nodeId, const engine::Vec3& pos);

  // Drops and pick-ups: each drop waits its delay in a routine of this component.
  void PickUpItem(const std::string& uid, int32_t id, int32_t num);
  void showDropItem(const std::string& uid, int32_t id, int32_t num, const engine::Vec3& pos,
                    const engine::Vec3& dropPos, float delay);
  void showDieDropItem(const std::string& uid, int32_t id, int32_t num, const engine::Vec3& pos,
                       const engine::Vec3& dropPos, float delay);
  void hideDieDropItem();
  void showDropCoin(const engine::Vec3& pos, float delay);
  void showDropSkillPoint(const engine::Vec3& pos, const engine::Vec3& dropPos, float delay, float yScale,
                          engine::SceneObject* targetObj);

  void movePlayerMinimap(const engine::Vec3& targetPos);
  void DrawRoadArrow(const engine::Vec3& des);

  // The test scene (Lua only): load the hero and the test monster, build the scene, the timing test.
  void LoadRes(engine::lua::Function callback);
  void LoadResCallback();
  void createMonster(Room* room);
  void testTime(const std::string& path);

  void fogTweenAlpha();
  void SetGlobalFog(const engine::Color& c);
  void DisableGlobalFog();

  void ResetArchivesData();
  void Load() {}
  void _RealSaveMap() {}

 private:
  // The Lua formula's first result as a chance; none (logged) when Lua gave no number.
  bool formulaChance(const char* formula, Actor* atk, Actor* def, const char* a1, const char* d1, const char* a3,
                     const char* a4, const char* d5, float& chance);
};

}  // namespace tessar
