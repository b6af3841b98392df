-- A door's Lua side: made with the door; the battle module opens doors when rooms are cleared.
local M = {}
M.__index = M

function M.New(door)
  return setmetatable({ door = door }, M)
end

LuaObjGenerate.modules["Battle.Scene.DoorManagerLua"] = M
return M
