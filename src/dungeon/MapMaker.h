#pragma once
// The map maker: grows a dungeon floor (a tree of rooms joined socket to socket) from the
// candidate rooms of a load, restarts the load when growth gets stuck, and finds rooms.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "src/dungeon/MapRecords.h"

namespace tessar {

class MapMaker : public engine::Component {
  ENGINE_CLASS(MapMaker, engine::Component)

 public:
  static void describe(engine::ClassBuilder<MapMaker>& b);
  static constexpr int32_t m_NodeIdBase = 1001;

  bool m_IsUseRestoreMap = false;
  engine::Strong<MapNode> m_nodeRoot;
  std::vector<engine::Strong<MapRoom>> m_listMapRoom;  // candidates not yet placed, in Lua's order
  int32_t m_roomCount = 0;
  int32_t m_nodeCount = 0;
  std::vector<engine::Strong<MapNode>> m_nodeRandomList;  // nodes that may still grow
  int32_t m_AvailablePoint = 0;
  int32_t m_NodeIdAdd = m_NodeIdBase;
  std::vector<int32_t> m_GeneraterRoomStyleIdList;
  std::vector<int32_t> m_RoomTableIdList;
  int32_t m_failedNum = 1;
  int32_t m_mapCount = 0;
  int32_t FlashBackCount = 0;
  int32_t LastMapProcessCount = 0;
  // The load's callback, reused by a restart; the load pipeline sets it.
  std::function<void()> m_delegateLoadMap;
  // Set when growth placed every room (door and room loading comes next), or when a restart
  // was asked for; the load pipeline takes them up on its next frame.
  bool m_growthDone = false;
  bool m_restartPending = false;

  engine::Strong<MapNode> Make();
  engine::Strong<MapNode> GetFirstNode();
  void SetRoomJoinPointsId();
  void Generate();
  engine::Strong<MapNode> GenerateOne(MapNode* node);
  engine::Strong<MapNode> GenerateOne(MapNode* node, const engine::Strong<RoomJoinPoint>& joinPoint);
  engine::Strong<MapRoom> getListMapRoom();
  engine::Strong<MapNode> getChildMapNode(int joinId, MapNode* node, const engine::Strong<RoomJoinPoint>& joinPoint,
                                          const engine::Strong<MapRoom>& childRoom);
  static std::vector<engine::Strong<RoomJoinPoint>> GetAvailableJoinPoint(const MapNode* node);
  static bool Intersects(const MapNode* nodeRoot, const MapNode* node);
  bool Intersects(const MapNode* node) const { return Intersects(m_nodeRoot.get(), node); }
  static bool Intersects_p(const MapNode* a, const MapNode* b);
  int32_t GetRoomTableIdByMapRoomId(int32_t mapRoomId) const;
  // `reason` says why growth got stuck; it is logged with the rooms placed and sockets left.
  void resetMap(const std::string& reason);

  static int GetNodeIdByDataRoomId(int roomId);
  void RestorePlayerPosition();

 private:
  // One growth step; false when growth ended (done, restart or error).
  bool step();
  void removeCandidate(const MapRoom* room);
  void uncheckCandidates();
};

class MapMaker2 : public engine::Component {
  ENGINE_CLASS(MapMaker2, engine::Component)
};

}  // namespace tessar
