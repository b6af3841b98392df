/*
 * Picks the direct children of a room to batch by exact name, so a child called "Join2" is still
 * included; a null room gives nullptr.
 */
#include "src/dungeon/RoomBatching.h"

namespace tessar {

const engine::StaticBatch* batchRoomStatics(engine::SceneObject* room) {
  if (!room) return nullptr;
  std::vector<engine::SceneObject*> parts;
  for (engine::SceneObject* c : room->children())
    if (c->name() != "Join" && c->name() != "dynamic") parts.push_back(c);
  return engine::StaticBatching::combine(parts, room);
}

}  // namespace tessar
