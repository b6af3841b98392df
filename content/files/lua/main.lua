-- The sample game's entry: the host runs this file after the hot update, then Init and Main.
GameMain = { playerPosition = 0 }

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
  AssetScene.Instance:LoadLevel("Main", 0, function(name)
    Util.Log("main.lua: scene " .. tostring(name) .. " loaded")
  end)
end

function GameMain.OnLoadMainAwake()
  Util.Log("main.lua: GameMain.OnLoadMainAwake, the main scene is up")
end

function GameMain.OnApplicationQuit()
  Util.Log("main.lua: quit")
end

function Exit()
  Util.Log("main.lua: Exit")
  MyProfiler.QuitGame()
end

function OnUpdateFrame()
end

-- Called by the host at shutdown.
Battle = {}
function Battle.CloseChatNotify() end
function Battle.ExceptionExit() end
