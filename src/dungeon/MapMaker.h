#pragma once
// The map makers: the live one (`MapMaker`) grows a dungeon floor from Lua's room list, restarts
// the load when growth gets stuck, builds rooms, doors, plugs, minimap records and navigation
// links, saves and restores the layout and answers Lua's queries; the backtracking test generator
// (`MapMaker2`) grows the same rooms its own way and builds the rooms only. What both do lives in
// their base.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"
#include "engine/nav/NavGraph.h"
#include "src/dungeon/MapRecords.h"

namespace engine {
class NavMeshGraph;
}

namespace tessar {

class AssetLoader;
class Room;

class MapMakerBase : public engine::Component {
  ENGINE_CLASS(MapMakerBase, engine::Component)

 public:
  static void describe(engine::ClassBuilder<MapMakerBase>& b);
  MapMakerBase();
  void onDestroy() override;

  std::vector<engine::Strong<MapNode>> m_listRoomTrans;   // built nodes, parent before children
  std::vector<engine::Strong<MapRoom>> m_listMapRoom;     // candidates not yet placed, in Lua's order
  std::vector<engine::Strong<MapRoom>> m_listMapRoomTest; // every layout copy of the load
  int32_t m_roomCount = 2;
  engine::Strong<MapNode> m_nodeRoot;
  engine::Strong<MapNode> m_DeleteNode;
  std::vector<engine::Strong<MapNode>> m_nodeRandomList;  // nodes that may still grow
  int32_t m_nodeCount = 0;
  engine::Handle<AssetLoader> loader;
  int32_t m_AvailablePoint = 0;
  int32_t m_mapCount = 0;
  int32_t isFlashBack = 0;
  int32_t FlashBackAvailableNodeCount = 0;
  int32_t FlashBackCount = 0;
  int32_t LastMapProcessCount = 0;
  std::string m_roomPrefabPath, m_roomSpawnPath, m_roomMapPath, m_DoorPrefabPath;
  int32_t m_MapLayer = 22;
  int32_t m_MapStyle = 22;
  std::map<int32_t, int32_t> m_MapInfo;
  std::vector<std::string> m_GeneraterPointDirctory;
  std::vector<int32_t> m_GeneraterRoomStyleIdList;
  std::vector<int32_t> m_RoomTableIdList;
  std::vector<engine::Strong<DataRoom>> m_DataRoomList;
  // Each spawn copy and its layout copy, in the order they were paired.
  std::vector<std::pair<engine::Strong<DataRoom>, engine::Strong<MapRoom>>> m_MRDRDictionary;
  int32_t m_NodeIdBase = 1001;
  int32_t m_NodeIdAdd = 1001;  // growth outside a load still numbers from the base
  std::string m_MapStyleName;
  std::map<int32_t, int32_t> m_RTDTDic;        // room kind to door kind
  std::map<int32_t, int32_t> m_RoomTypeWeight;  // room kind to weight
  float m_SceneRotationAngle = 0;
  engine::Quat m_MapQuaternion{1, 0, 0, 0};
  bool m_IsUseRestoreMap = false;
  std::vector<int32_t> m_getChildNodeNum;
  int32_t m_getChildNodeNum2 = 0;
  int32_t m_failedNum = 1;
  bool m_bMakeFailed = false;
  std::string starttime, endingtime, nodecountstr, FlashBackCountstr;

  // The load chain.
  void resetData();
  void InitRTWeight();
  void InitRTDR();
  void InitMapRoomList();
  void OnLoadSpawnAssetCallBack();
  void OnLoadMapRoomAssetCallBack();
  virtual void LoadMapProcess() = 0;
  void testSplit(int32_t maplayer, int32_t mapstyle, const std::string& roomtype, const std::string& roomnumber);

  // Growth pieces both makers use.
  engine::Strong<MapNode> GetFirstNode();
  void SetRoomJoinPointsId();
  engine::Strong<MapNode> getChildMapNode(int joinId, MapNode* node, const engine::Strong<RoomJoinPoint>& joinPoint,
                                          const engine::Strong<MapRoom>& childRoom);
  static std::vector<engine::Strong<RoomJoinPoint>> GetAvailableJoinPoint(const MapNode* node);
  static bool Intersects(const MapNode* nodeRoot, const MapNode* node);
  bool Intersects(const MapNode* node) const { return Intersects(m_nodeRoot.get(), node); }
  static bool Intersects_p(const MapNode* a, const MapNode* b);
  int32_t GetRoomTableIdByMapRoomId(int32_t mapRoomId) const;

  // Backtracking.
  void FlashBackProcess();
  void RandomFlashBackDeleteNode(MapNode* node);
  void FlashBack(MapNode* node, int32_t count);
  void UpdateInfo();
  void UpdateListMapRoom(MapNode* node);
  void UpdateNodeInfo(MapNode* node);
  void JudgeAllPoint(MapNode* node);
  void GetAvailableMapNode(MapNode* node);
  engine::Strong<MapNode> GetNodeByType(RoomType rt);
  engine::Strong<MapRoom> GetMapRoomByType(RoomType rt);
  void InitMapNodeList(const std::vector<engine::Strong<MapNode>>& nodelist);

  // Rooms.
  void InstantiateObject(MapNode* node);
  void InstantiateAllObject(MapNode* node);
  void SpawnRoomObject(int32_t nodeid);

  // The saved layout.
  bool SetPointOnOpenDoor(int32_t nodeId, const engine::Vec3& pos);
  bool RealSetPointOnOpenDoor(MapNode* node, int32_t nodeId);
  void SaveMap();
  void IterNodeSave(MapNode* node, int32_t& index);
  void SaveRoomTableIdList();
  // Rebuilds the tree from the store into `root`; false (logged) when the saved layout is
  // missing, incomplete or inconsistent.
  bool RestoreMap(engine::Strong<MapNode>& root);
  void RestoreDoors(MapNode* root);
  void IterNodeOpenDoor(MapNode* node);
  virtual void RestorePlayerPosition();
  void SetIsUseRestoreMap(bool b) { m_IsUseRestoreMap = b; }
  engine::Strong<MapNode> FindNodeById(const std::vector<engine::Strong<MapNode>>& nodeList, int32_t nodeId) const;
  engine::Strong<RoomJoinPoint> FindRoomJoinPointById(const std::vector<engine::Strong<RoomJoinPoint>>& pointList,
                                                      int32_t id) const;

  // Queries and door operations.
  engine::Strong<MapNode> GetNodeByNodeId(int32_t nodeId) const;
  static int GetNodeIdByDataRoomId(int roomId);
  int32_t GetDataRoomIdByNodeId(int32_t nodeid) const;
  int32_t GetDataRoomTableIdByNodeId(int32_t nodeid) const;
  bool CanOpenRoom() const;
  void CloseRoomDoor(int32_t nodeId);
  void ChangeDoorState(bool isOpen, DoorManager* dm, int32_t curNodeId);
  void ChangeLevel();
  void DestroyUI(MapNode* node);
  virtual bool IsGenerateSuccess() const;
  virtual int32_t GetStackLen() const;
  std::string GetLuaTime() const;

  // A load's number: every callback of a load carries it, and one from an older load is dropped.
  int32_t loadNumber() const { return m_loadNumber; }

 protected:
  // The live maker logs where the test generator stays silent.
  virtual bool quiet() const { return false; }
  void complain(const std::string& message) const;
  // Starts a load without touching what Lua's own call resets.
  void beginLoad();
  // Runs `next` when the loader's batch completes, unless a newer load began or this maker went.
  void whenBatchDone(std::function<void()> next);
  std::vector<engine::Strong<MapNode>> preOrder() const;
  void removeCandidate(const MapRoom* room);
  // The root of a new growth: one node, one open socket, no backtracking yet.
  void startGrowth(const engine::Strong<MapNode>& root);
  void uncheckCandidates();
  // The template of a room, from the loader; null when it is missing or of another kind.
  engine::Object* roomTemplate(const MapRoom* room) const;
  // Destroys the map root and graphs an earlier build made.
  void destroyEarlierBuild();
  engine::SceneObject* newMapRoot();
  engine::Handle<engine::SceneObject> m_builtRoot;
  std::vector<engine::NavGraphRef> m_builtGraphs;  // null once gone with their scene
  int32_t m_loadNumber = 0;
};

class MapMaker : public MapMakerBase {
  ENGINE_CLASS(MapMaker, MapMakerBase)

 public:
  using DelegateLoadMap = std::function<void()>;
  static void describe(engine::ClassBuilder<MapMaker>& b);
  static constexpr int kMaxRestarts = 50;  // since Lua's own LoadMap

  DelegateLoadMap m_delegateLoadMap;  // the load's callback, reused by a restart
  // Set when growth placed every room, or when a restart was asked for (it runs on the next frame).
  bool m_growthDone = false;
  bool m_restartPending = false;
  int32_t m_restartsSinceLuaLoad = 0;

  void update() override;
  void LoadMap(DelegateLoadMap callback);
  void LoadMapProcess() override;
  void loadDoorAndMap();
  void LoadRoomPrefab();
  void OnLoadCallBack();
  void InstantiateRoom(engine::SceneObject* parent, MapNode* node);
  void AstarInit(engine::SceneObject* parent, MapNode* node);
  void LoadDoor();
  void TestByStep();
  void LoadMapSerise();
  void TestJson();

  engine::Strong<MapNode> Make();
  void Generate();
  engine::Strong<MapNode> GenerateOne(MapNode* node);
  engine::Strong<MapNode> GenerateOne(MapNode* node, const engine::Strong<RoomJoinPoint>& joinPoint);
  engine::Strong<MapRoom> getListMapRoom();
  // `reason` says why growth got stuck; it is logged with the rooms placed and sockets left.
  void resetMap(const std::string& reason);
  void RestorePlayerPosition() override;

  static DelegateLoadMap LoadMapDelegate(const engine::lua::Function& func);
  void luaLoadMap(engine::lua::Function func);

 private:
  // One growth step; false when growth ended (done, restart or error).
  bool step();
  // The door kind of the edge into `node`, and the template name it takes.
  std::string doorTemplateName(const MapNode* node, const Room* room) const;
  int32_t m_restartLoad = 0;
};

class MapMaker2 : public MapMakerBase {
  ENGINE_CLASS(MapMaker2, MapMakerBase)

 public:
  using DelegateLoadMap = std::function<void(bool)>;
  using DelegateFunc = std::function<void(bool)>;
  static void describe(engine::ClassBuilder<MapMaker2>& b);
  // The call depth the engine and the loader stand for below the first growth step.
  static constexpr int32_t kStackBase = 20;
  static constexpr int32_t kDeepStack = 80;

  bool m_IsPvp = false;
  DelegateLoadMap m_delegateLoadMap;

  void LoadMap(DelegateLoadMap callback);
  void LoadMapProcess() override;
  engine::Strong<MapNode> Make();
  void Generate();
  engine::Strong<MapNode> GenerateOne(MapNode* node);
  engine::Strong<MapNode> GenerateOne(MapNode* node, const engine::Strong<RoomJoinPoint>& joinPoint);
  engine::Strong<MapNode> GetFirstNode2();
  void Load(MapNode* node);
  void OnLoadCallBack();
  void InstantiateRoom(engine::SceneObject* parent, MapNode* node);
  bool IsGenerateSuccess() const override;
  int32_t GetStackLen() const override { return kStackBase + m_growthSteps; }
  void RestorePlayerPosition() override {}
  void LoadDoor() {}
  void TestByStep();
  void LoadMapSerise();

  static DelegateLoadMap LoadMapDelegate(const engine::lua::Function& func);
  static DelegateLoadMap LoadMapDelegate2(DelegateFunc func);
  void luaLoadMap(engine::lua::Function func);

 protected:
  bool quiet() const override { return true; }

 private:
  // One growth step; false when growth ended.
  bool step();
  void report(bool success);
  int32_t m_growthSteps = 0;
  bool m_growthGaveUp = false;
};

}  // namespace tessar
