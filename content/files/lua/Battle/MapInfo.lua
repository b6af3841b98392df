-- The sample dungeon maps: per map id, the room entries Lua hands the map maker (spawn entry
-- below "Config/Design/Level/Room", room id, table id), in the order of the three lists.
--   1: a small map with every room kind
--   2: a 30-room map that grows on most seeds
--   3: the sample run: the ready room, two fight rooms and the boss room, one after another
local MapInfo = {}

MapInfo.maps = {
  [1] = {
    { "ForgottenRuins/ReadyRoom/Room01_1", 101, 20101 },
    { "ForgottenRuins/NormalRoom/Room01_4", 102, 20102 },
    { "ForgottenRuins/NormalRoom/Room01_3", 103, 20103 },
    { "ForgottenRuins/ChallengeRoom/Room01_2", 104, 20104 },
    { "ForgottenRuins/NormalRoom/Room01_2", 105, 20105 },
    { "ForgottenRuins/BoxRoom/Room01_1", 106, 20106 },
    { "ForgottenRuins/BoosRoom/Room01_1", 107, 20107 },
    { "ForgottenRuins/FeteRoom/Room01_1", 108, 20108 },
    { "ForgottenRuins/HideRoom/Room01_1", 109, 20109 },
    { "ForgottenRuins/NormalRoom/Room02_2", 110, 20110 },
  },
  [2] = {
    { "ForgottenRuins/ReadyRoom/Room01_1", 201, 20201 },
    { "ForgottenRuins/NormalRoom/Room01_4", 202, 20202 },
    { "ForgottenRuins/NormalRoom/Room01_4", 203, 20203 },
    { "ForgottenRuins/NormalRoom/Room01_4", 204, 20204 },
    { "ForgottenRuins/NormalRoom/Room01_4", 205, 20205 },
    { "ForgottenRuins/NormalRoom/Room01_4", 206, 20206 },
    { "ForgottenRuins/NormalRoom/Room01_3", 207, 20207 },
    { "ForgottenRuins/NormalRoom/Room01_3", 208, 20208 },
    { "ForgottenRuins/NormalRoom/Room01_3", 209, 20209 },
    { "ForgottenRuins/NormalRoom/Room01_3", 210, 20210 },
    { "ForgottenRuins/NormalRoom/Room01_3", 211, 20211 },
    { "ForgottenRuins/NormalRoom/Room01_3", 212, 20212 },
    { "ForgottenRuins/NormalRoom/Room01_2", 213, 20213 },
    { "ForgottenRuins/NormalRoom/Room01_2", 214, 20214 },
    { "ForgottenRuins/NormalRoom/Room01_2", 215, 20215 },
    { "ForgottenRuins/NormalRoom/Room01_2", 216, 20216 },
    { "ForgottenRuins/NormalRoom/Room02_2", 217, 20217 },
    { "ForgottenRuins/NormalRoom/Room02_2", 218, 20218 },
    { "ForgottenRuins/NormalRoom/Room02_2", 219, 20219 },
    { "ForgottenRuins/NormalRoom/Room02_2", 220, 20220 },
    { "ForgottenRuins/ChallengeRoom/Room01_2", 221, 20221 },
    { "ForgottenRuins/ChallengeRoom/Room01_2", 222, 20222 },
    { "ForgottenRuins/BoxRoom/Room01_1", 223, 20223 },
    { "ForgottenRuins/BoxRoom/Room01_1", 224, 20224 },
    { "ForgottenRuins/BoosRoom/Room01_1", 225, 20225 },
    { "ForgottenRuins/FeteRoom/Room01_1", 226, 20226 },
    { "ForgottenRuins/FeteRoom/Room01_1", 227, 20227 },
    { "ForgottenRuins/HideRoom/Room01_1", 228, 20228 },
    { "ForgottenRuins/HideRoom/Room01_1", 229, 20229 },
    { "ForgottenRuins/NormalRoom/Room01_1", 230, 20230 },
  },
  [3] = {
    { "ForgottenRuins/ReadyRoom/Room01_1", 301, 20301 },
    { "ForgottenRuins/NormalRoom/Room01_2", 302, 20302 },
    { "ForgottenRuins/NormalRoom/Room01_2", 303, 20303 },
    { "ForgottenRuins/BoosRoom/Room01_1", 304, 20304 },
  },
}

-- Fills a map maker's three parallel lists for a map id; false for an unknown id.
function MapInfo.Fill(maker, mapId)
  local rooms = MapInfo.maps[mapId]
  if not rooms or not maker then return false end
  local paths, ids, tables = {}, {}, {}
  for i, r in ipairs(rooms) do
    paths[i], ids[i], tables[i] = r[1], r[2], r[3]
  end
  maker.m_GeneraterPointDirctory = paths
  maker.m_GeneraterRoomStyleIdList = ids
  maker.m_RoomTableIdList = tables
  return true
end

return MapInfo
