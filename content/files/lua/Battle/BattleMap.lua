-- The sample battle module's dungeon side: the test screen's runs ask it for a map's room lists.
Battle = Battle or {}
local MapInfo = require("Battle.MapInfo")

-- Fills the battle's backtracking map maker with the rooms of map `mapId`.
function Battle.InitMapMakeInfo(mapId)
  local battle = LevelBattle.getInstance()
  if not battle or not MapInfo.Fill(battle.m_mapMaker2, mapId) then
    Util.Log("Battle.InitMapMakeInfo: no map " .. tostring(mapId))
  end
end

return Battle
