#pragma once
// The dungeon archive's records: plain data written as JSON, one member per field, in
// declaration order. Reading is by member name: missing members keep their defaults and members a
// record lacks are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessar {

struct PlayerArchives {
  int32_t exp = 0, coin = 0, level = 0, hp = 0, mp = 0;
  float posX = 0, posY = 0, posZ = 0;
  bool operator==(const PlayerArchives&) const = default;
};

struct MonsterArchives {
  int32_t monsterId = 0, hp = 0;
  float posX = 0, posY = 0, posZ = 0;
  bool operator==(const MonsterArchives&) const = default;
};

struct ItemArchives {
  int32_t itemId = 0;
  bool operator==(const ItemArchives&) const = default;
};

struct MapArchives {
  std::vector<std::string> mapName;
  bool operator==(const MapArchives&) const = default;
};

struct DungeonArchives {
  int32_t storey = 0;
  std::optional<PlayerArchives> playerData;  // not set: written as null
  std::vector<MonsterArchives> listMonsterData;
  std::vector<ItemArchives> listItemData;
  std::optional<MapArchives> mapData;  // not set: written as null
  std::vector<std::string> test;
  bool operator==(const DungeonArchives&) const = default;
};

// A member present with the wrong kind of value; the record is not the one asked for.
struct ArchiveFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using ArchiveJson = nlohmann::ordered_json;

void to_json(ArchiveJson& j, const PlayerArchives& r);
void to_json(ArchiveJson& j, const MonsterArchives& r);
void to_json(ArchiveJson& j, const ItemArchives& r);
void to_json(ArchiveJson& j, const MapArchives& r);
void to_json(ArchiveJson& j, const DungeonArchives& r);
// These throw ArchiveFormatError.
void from_json(const ArchiveJson& j, PlayerArchives& r);
void from_json(const ArchiveJson& j, MonsterArchives& r);
void from_json(const ArchiveJson& j, ItemArchives& r);
void from_json(const ArchiveJson& j, MapArchives& r);
void from_json(const ArchiveJson& j, DungeonArchives& r);

}  // namespace tessar
