#pragma once
// A room's static batching: its direct children, less the door sockets ("Join") and what moves
// ("dynamic"), combined with the room object as the batch root. Room runs it once, 0.2 s after it
// first becomes active.
#include "engine/core/SceneObject.h"
#include "engine/render/StaticBatching.h"

namespace tessar {

const engine::StaticBatch* batchRoomStatics(engine::SceneObject* room);

}  // namespace tessar
