-- A dungeon room's Lua side: made with the room, it knows its node id and table id; the battle
-- module keeps the room's units and state by node id.
local M = {}
M.__index = M

function M.New(room)
  return setmetatable({ room = room }, M)
end

LuaObjGenerate.modules["Battle.Scene.RoomLua"] = M
return M
