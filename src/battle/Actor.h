#pragma once
// The component every fighting unit carries: attributes, kind and camp, the current action state,
// the AI, skills and buffs, the blood bar and the small per-unit visuals, and the fixed order of
// work of each physics step.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Shared.h"
#include "engine/core/Value.h"
#include "src/battle/BattleTypes.h"

namespace engine {
class AudioClip;
}

namespace tessar {

class ActionBase;
class AnimatorBehaviour;
class BaseAI;
class CSBuffAbsorb;
class CSBuffBase;
class FSMActor;
class SkillBase;

class Actor : public engine::Component {
  ENGINE_CLASS(Actor, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Actor>& b);
  // The 36 attributes every actor starts with, in their order.
  static const std::vector<std::string>& attributeNames();

  Actor();
  ~Actor() override;

  engine::Handle<AnimatorBehaviour> m_animator;
  engine::Strong<FSMActor> m_fsm;
  engine::Vec3 m_destination{0};
  engine::Handle<engine::SceneObject> m_target;
  std::vector<engine::Handle<Actor>> m_petList;
  bool m_bColliderMove = true;
  engine::Handle<engine::SceneObject> m_bloodPrefab;
  ActorType m_actorType = ActorType::Normal_Monster;
  int32_t m_monsterId = 0;
  std::string m_uniqueId;
  int32_t m_curSkillId = 0;
  std::map<int32_t, engine::Strong<SkillBase>> m_skill;
  engine::Strong<SkillBase> m_normalSkill;
  std::map<std::string, std::string> m_attr;
  ActorCamp m_actorCamp = ActorCamp::Camp_A;
  int32_t m_normalSkillId = 0;
  int32_t m_energySkillId = 0;
  bool m_death = false;
  float m_high = 0;
  float m_bloodLabelHigh = 0;
  float m_scale = 1;
  bool m_bBehead = false;
  bool m_bFirstActive = false;
  bool m_bFirstBeHit = true;
  float m_surviveTime = 0;
  int32_t m_KillNum = 0;
  engine::Strong<ActionBase> m_curAction;
  engine::Strong<BaseAI> m_baseAi;
  engine::Handle<engine::SceneObject> m_selectMonsterEffect;
  engine::Handle<engine::SceneObject> m_MoveEffect;
  float m_skill_chance = 0;
  int32_t m_think_skillId = 0;
  int32_t m_ai_type = 1;
  int32_t m_roomId = 0;
  std::vector<engine::Strong<CSBuffBase>> m_buffs;
  bool m_bAttract = false;
  bool m_bBackCitying = false;
  float _pursuit_distance = 0;
  float _view_distance = 0;
  bool _bCanBeHit = true;
  int32_t m_beHitCount = 0;
  bool m_bPriority = false;
  std::vector<engine::Handle<Actor>> m_BeAtks;
  std::map<std::string, engine::Handle<engine::SceneObject>> m_actionEffs;
  bool m_bSkillWarning = false;
  float _curWarningTime = 0;
  float _maxWarningTime = 1;
  int32_t _skillWarningId = 0;
  float _curPosTime = 0;
  bool m_bInNormalDungeon = false;
  engine::Handle<engine::SceneObject> m_uSkillWarning;
  bool m_bOpenMinimap = false;
  float m_ground_height = 0;
  int32_t m_behit_soundId = 0;
  int32_t m_die_soundId = 0;
  std::vector<engine::Handle<engine::SceneObject>> _ShakeTrans;
  bool _shaking = false;
  bool m_bGuildBossFin = false;
  bool _bCommonBattle = false;
  int32_t m_luaAISkillId = 0;
  bool m_bAutoOpenDoor = false;
  std::vector<int32_t> _delSkillId;
  engine::Handle<engine::AudioClip> _moveAudioClip1;
  engine::Handle<engine::AudioClip> _moveAudioClip2;

  // Engine lifecycle: creation, start, the physics step, destruction.
  void awake() override;
  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;

  // The step update: every physics step unless dead or the battle is paused.
  virtual void UpdateStep(float dt);
  virtual void Init();
  virtual void InitAttr() {}
  virtual void SetTarget(engine::SceneObject* target);
  virtual void onSkillEnd(int32_t) {}

  // Attributes
  float getAttrValue(const std::string& attrName);
  void setAttrValue(const std::string& attrName, float value);
  void CopyValue(const std::map<std::string, std::string>& ori);
  void AddHpToMax();

  // Actions
  // Pass no parameters as transSelfAction(type): a braced `{}` would pick the skill-id form.
  void transSelfAction(ActionType eType, const engine::ValueArray& param = engine::ValueArray{});
  void transSelfAction(ActionType eType, int32_t skillId);
  ActionType getCurStatusType() const;
  bool IsMove() const;
  bool IsIdle() const;
  bool IsChagingPos() const;

  // Target and destination
  void SetDestination(const engine::Vec3& des);
  void backCityStatus();
  void setAIPause(bool bPause);
  void SwitchState(const engine::Value& state);
  bool isShowAIIcon() const;
  bool canBeHit() const { return true; }

  // Skill table
  void AddSkill(int32_t skillID, SkillBase* skill);
  void updateNormalSkill(SkillBase* normalSkill);
  void removeEnergySkill();
  void updateEnergySkill(SkillBase* energySkill);
  void cleanSkill();
  void interruptCurSkill(int32_t newSkillId);
  float playSkill(int32_t skillId);
  void UpdateSkill();
  void resetSkillCd(int32_t iSkillId);
  void resetAllSkillId();
  SkillBase* skillById(int32_t id) const;

  // Usability
  bool canUseSkill(SkillBase* skill);
  bool canUseSkill();
  bool canUseNormalSkill();
  SkillBase* CreateCurSkill();
  int32_t getCanUseSkillId();
  int32_t getCanUseRandomSkillId();
  bool inAttackRange(engine::SceneObject* target);
  bool isInRange();
  bool canMove2Target();

  // Action gates
  bool canMove();
  bool canAttack(int32_t skillId);
  bool canPursuit();

  // Wind-up bar
  void showSkillWarning(int32_t skillId);
  void interruptSkillWarning();
  void updateSkillWarningPos();

  // Damage, death and floating labels. `atk` may be null (a hit without attacker).
  virtual void DealDamage(Actor* atk, bool bMiss, bool bCrit, bool isBlock, float damage, int32_t damageType,
                          int32_t skillId);
  virtual void OnDamage(float damage, int32_t damageType);
  virtual void OnDeath();
  void addBeAtk(Actor* atk, float damage);
  void addAnger(Actor*) {}  // nothing calls it
  void critShake();
  void shake();
  void showBeatkedEffect();
  void showLoseBloodLabel(Actor* atk, int32_t damageType, bool bCrit, bool isBlock, float damage);
  void RefreshBloodBar(Actor* atk);
  void dismissBloodBar();
  void showBeheadLabel();
  void showAddMagicLabel(float value);
  void showAddBloodLabel(float value);
  void showAddPlayerBloodLabel(float value);
  void showLabel(const std::string& path, const std::string& str, const engine::Color& color);
  void OnMonsterDeath();

  // Label placement: the overhead point with lift m_bloodLabelHigh; false without cameras.
  bool labelPoint(engine::Vec3& out) const;
  void setMissLabel(engine::SceneObject* window);
  void setBlockLabel(engine::SceneObject* window, int32_t damage);
  void setLoseHpPos(bool bCrit, float damage, engine::SceneObject* window);
  void setBeheadLabelEx(engine::SceneObject* window);
  void showLabelCallBack(engine::SceneObject* window, const std::string& str);
  // Placed at once with the critical number's layout (nothing calls these two yet).
  void setLoseCritHpPos(engine::SceneObject* window, float damage);
  void setBlockLabelEx(engine::SceneObject* window, int32_t damage);
  // The queued variants: the window waits in the battle's label queue at the overhead point.
  void showLabelCallBackEx(engine::SceneObject* window, const std::string& str, const engine::Color& color);
  void setMissLabelEx(engine::SceneObject* window);
  void setLoseHpPosEx(bool bCrit, float damage, engine::SceneObject* window);

  // Buffs
  void addBuff(int32_t iBuffId, int32_t eType, float dur, const std::string& path, const std::string& point,
               int32_t iSkillId);
  CSBuffAbsorb* isAbsorbBuff() const;
  void updateBuffs(float dt);
  void cleanBuff();
  CSBuffBase* getBuffById(int32_t iBuffId) const;
  bool hasBuffType(int32_t type) const;
  bool isVertigoBuff() const;
  bool isSheepBuff() const;
  bool isSilentBuff() const;
  bool isImmuneBuff() const;
  bool isSignBuff() const;

  // Effects
  void showEffect(const std::string& path);
  void loadActionEffect(const std::string& name, engine::SceneObject* eff);
  void showActionEffect(const std::string& name);
  void setChildEffPos(engine::SceneObject* eff, int type, const engine::Vec3& pos);
  void ShowShadow();

  // Pets
  void SetPet(Actor* pet);
  std::vector<Actor*> GetPet() const;

  // Rooms and server positions
  engine::SceneObject* getRoomTransformById(int nodeId);
  engine::Vec3 getPlayerLoaclPos(int nodeId);
  engine::Vec3 getPlayerPosByServer(int nodeId, const engine::Vec3& pos);
  void sendEnterRoom2Server(int nodeId);
  void moveToTargetMinimap(const engine::Vec3& pos);

  void FootStepCallBack1();
  void FootStepCallBack2();

  // The live actor of a scene object (null for none, or one being destroyed).
  static Actor* of(engine::SceneObject* obj);

 protected:
  void updatePlayerPos2Server(float dt);
  void placeBloodBar();
  void showSelectEffect();
  void showMoveEffect();
  void setupFootsteps();
  void onBloodBar(engine::SceneObject* bar);

 private:
  void describeWarning(const std::string& text);
  void showCritLabel(Actor* atk, float damage);
  // Opens a label window placed at the overhead point on arrival; `keepPoint`: a window arriving
  // after the actor went is placed at the point taken now.
  void openPlacedLabel(const std::string& name, bool keepPoint, std::function<void(Actor&, engine::SceneObject*)> place);
  bool bloodWindowAsked_ = false;
  bool warningLoading_ = false;
  std::string warningText_;
};

}  // namespace tessar
