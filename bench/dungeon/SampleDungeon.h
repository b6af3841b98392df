#pragma once
// The sample's 30-room map for the benchmarks: its layouts read from content/assets, its room list
// from the map table (map 2), and one growth of the whole list as the load hands it over. Needs
// TESSAR_SOURCE_DIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/SceneObject.h"
#include "engine/data/Document.h"
#include "src/battle/BattleClasses.h"
#include "src/dungeon/MapMaker.h"

namespace sample_dungeon {

struct Sample {
  std::vector<engine::Strong<tessar::MapRoom>> rooms;  // the 30 layouts in the map's order
  std::vector<int32_t> ids, tables;
};

inline std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::filesystem::path sourceDir() { return TESSAR_SOURCE_DIR; }

inline Sample& sample() {
  static Sample s = [] {
    tessar::battle::registerClasses();
    Sample out;
    const std::filesystem::path root = sourceDir();
    std::string table = readText(root / "content/files/lua/Battle/MapInfo.lua");
    // Map 2's rows only: the maps after it in the table are not part of the 30-room list.
    const size_t from = table.find("[2] = {");
    const size_t to = table.find("\n  },", from);
    std::string map2 = table.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::regex row("\\{ \"([^\"]+)\", (\\d+), (\\d+) \\}");
    for (auto it = std::sregex_iterator(map2.begin(), map2.end(), row); it != std::sregex_iterator(); ++it) {
      auto spawn = nlohmann::json::parse(readText(root / "content/assets/Config/Design/Level/Room" / ((*it)[1].str() + ".json")));
      std::string layoutPath = spawn["fields"]["m_mapRoomPath"];
      std::string error;
      auto asset = engine::createAssetFromDocument(
          nlohmann::json::parse(readText(root / "content/assets/Config/Level/MapRoom" / (layoutPath + ".json"))), layoutPath, nullptr, &error);
      auto* layout = dynamic_cast<tessar::MapRoom*>(asset.get());
      engine::Strong<tessar::MapRoom> copy = layout->clone();
      copy->m_MapRoomId = std::stoi((*it)[2].str());
      out.rooms.push_back(copy);
      out.ids.push_back(copy->m_MapRoomId);
      out.tables.push_back(std::stoi((*it)[3].str()));
    }
    if (out.rooms.size() != 30) {
      std::fprintf(stderr, "sample map 2 has %zu rooms, expected 30: check MapInfo.lua\n", out.rooms.size());
      std::abort();
    }
    return out;
  }();
  return s;
}

inline tessar::MapMaker* newMaker() {
  engine::SceneObject* o = engine::SceneObject::create("MapMaker");
  auto* mm = o->addComponent<tessar::MapMaker>();
  mm->m_GeneraterRoomStyleIdList = sample().ids;
  mm->m_RoomTableIdList = sample().tables;
  mm->m_delegateLoadMap = [] {};
  return mm;
}

// One growth of the whole list, as the load hands it over; true when it restarted.
inline bool grow(tessar::MapMaker* mm) {
  mm->m_listMapRoom.clear();
  for (auto& r : sample().rooms) mm->m_listMapRoom.push_back(r->clone());
  mm->m_roomCount = int32_t(mm->m_listMapRoom.size());
  mm->m_NodeIdAdd = mm->m_NodeIdBase;
  mm->m_restartPending = false;
  mm->m_restartsSinceLuaLoad = 0;
  mm->Make();
  return mm->m_restartPending;
}

}  // namespace sample_dungeon
