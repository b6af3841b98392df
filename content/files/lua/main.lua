-- The sample game's entry: the host runs this file after the hot update, then Init and Main.
GameMain = { playerPosition = 0 }
require("Home.LuaObjGenerate")
require("Battle.Tables")
require("Battle.Battle")

-- The dungeon map to enter after the update: the host's --battle option, or the player
-- preference "sample_battle"; 0 stays in the main scene.
local function battleMap()
  local map = Host and Host.battle or 0
  if map == 0 then map = MyPlayerPrefs.GetInt("sample_battle") end
  return map
end

function Init()
  Util.Log("main.lua: Init")
end

function Main()
  Util.Log("main.lua: Main")
end

function OnHotUpdateStart(sizeMB, onLan)
  Util.Log(string.format("main.lua: OnHotUpdateStart %.6f MB, local network %s", sizeMB, tostring(onLan)))
end

function OnHotUpdateComp(sizeMB, onLan, seconds)
  Util.Log(string.format("main.lua: OnHotUpdateComp %.6f MB, local network %s, %.2f s", sizeMB, tostring(onLan), seconds))
  local map = battleMap()
  local scene = map > 0 and "Battle" or "Main"
  AssetScene.Instance:LoadLevel(scene, 0, function(name)
    Util.Log("main.lua: scene " .. tostring(name) .. " loaded")
    if map > 0 then
      Battle.Start(map)
    end
  end)
end

function GameMain.OnLoadMainAwake()
  Util.Log("main.lua: GameMain.OnLoadMainAwake, the main scene is up")
end

function GameMain.OnApplicationQuit()
  Util.Log("main.lua: quit")
end

-- The map maker stamps its growth with this; the battle's own step count keeps runs comparable.
function GameMain.GetSystemTime()
  return tostring(Battle.state.steps or 0)
end

function Exit()
  Util.Log("main.lua: Exit")
  MyProfiler.QuitGame()
end

function OnUpdateFrame()
  Battle.OnStep()
end
