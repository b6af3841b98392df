-- The game tables the battle reads through Lua: item, entity and buff rows, room rules, the mixed
-- values; and the small modules the battle reports to (guide, sound, the battle window).
local Units = require("Battle.Units")

TableData = TableData or {}

-- An item's row: "quality", "icon", "type1" as text.
function TableData.getItemDataById(drop, id)
  local row = Units.items[id]
  if not row then Util.LogError("[battle] no item " .. tostring(id) .. " in the item table") end
  return row
end

-- A trap's numbers, as text.
function TableData.getEntityConfig(trap, id)
  local row = Units.entities[id]
  if not row then Util.LogError("[battle] no entity " .. tostring(id) .. " in the entity table") end
  return row
end

-- A buff's row: its capacity formula and the buff that follows it.
function TableData.getBuffById(buff, id)
  local b = Units.buffs[id]
  if not b then return nil end
  return { trigger_value = b.trigger_value, trigger_parameter2 = b.next and ("buff=" .. b.next) or nil }
end

-- The game table module takes the global name the UI toolkit's table widget class has; the
-- class stays reachable as TableWidget.
if type(Table) ~= "table" or not Table.GetRoomInfoById then
  TableWidget = TableWidget or Table
  Table = {}
end

-- A room's rules by table id: a fete room asks for kind 3 (its first door variant).
function Table.GetRoomInfoById(maker, id) return { room_condition = "3,1" } end

-- Mixed values by key: 1 and 2 are the footstep times of the run clip.
local mixed = { [1] = "0.2", [2] = "0.6" }
function Table.GetMixedValById(actor, key) return mixed[key] or "0" end

GuideManager = GuideManager or {}
function GuideManager.PauseDrawRoad(seconds) end
function GuideManager.onTipShow(name) end
function GuideManager.ShowGuideRoadArrow(points) end
function GuideManager.GetBoss(boss) end

SoundManager = SoundManager or {}
function SoundManager.PlaySound(id) end

UI = UI or {}
UI.UIBattle = UI.UIBattle or {}
function UI.UIBattle.ReShowAutoPackItem(id) end
function UI.UIBattle.ShowAutoDescribe1(show) end
UI.UIDoor = UI.UIDoor or {}
function UI.UIDoor.Init(nodeId) end

EntitySpawn = EntitySpawn or {}
function EntitySpawn.OnChangeLevel() end

PVXBattleModel = PVXBattleModel or {}
function PVXBattleModel.pickupItems(uid, id, num) end

InputManager = InputManager or { ACTOR_ROTATE_SPEED = 8 }
Data = Data or { userdata = { face = 1 } }
