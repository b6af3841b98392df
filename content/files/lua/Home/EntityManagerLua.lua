-- The home registry's Lua side in the sample: answers the home request with stored rows (as the
-- game server would), and keeps what the native side reports.
local M = {}
M.__index = M

-- model, kind, uniid, table id, level, run status, seconds, cell x, cell z, width, height, movable
M.rows = {
  { "JiaYuan/Entity/jycj_dxgt_01", 1, 1, 1, 1, 0, 0, 18, 18, 4, 4, 0 },  -- the crystal tower
  { "JiaYuan/Entity/jycj_kc_01", 2, 2, 2, 1, 0, 0, 4, 4, 3, 3, 1 },      -- a mine
  { "JiaYuan/Entity/jycj_kc_01", 3, 3, 3, 1, 0, 0, 5, 5, 3, 3, 1 },      -- stored on the mine's cells
  { "JiaYuan/Entity/jyms_01", 30, 4, 30, 1, 0, 0, 0, 0, 1, 1, 0 },        -- a monster without a spot
}

function M.New(registry)
  local o = setmetatable({ registry = registry, moved = {}, removed = {} }, M)
  return o
end

function M.SendHomeInfoMsg()
  local self = EntityManagerLua
  for _, r in ipairs(self.rows) do self.registry:RestoreEntity(unpack(r)) end
end

function M.SendEnterFriendHomeMsg(roleId)
  Util.Log("EntityManagerLua: the friend's home of " .. tostring(roleId) .. " is not in the sample")
end

function M.OnModifyEnityPos(uniid, x, z)
  local self = EntityManagerLua
  self.moved[#self.moved + 1] = string.format("%d %d %d", uniid, x, z)
end
M.OnModifyMonsterPos = M.OnModifyEnityPos

function M.RemoveEntityByUniid(uniid)
  local self = EntityManagerLua
  self.removed[#self.removed + 1] = uniid
end

function M.UpdateEntityUniid(oldId, newId) end
function M.OnClickMine(uniid) end
function M.OnClickTips(kind) end
function M.GetAllCoin(entity) end

LuaObjGenerate.modules["Home.EntityManagerLua"] = M
