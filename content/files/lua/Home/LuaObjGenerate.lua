-- Builds the Lua objects behind native components: "Home.HomeEntityCtrl" is the module
-- Home/HomeEntityCtrl.lua, which files itself under that name in LuaObjGenerate.modules; its
-- New(component) makes the object. A global object (the entity
-- registry's "Home.EntityManagerLua") is also kept under its short name, where the native calls
-- by module name find it, until RemoveObj lets it go.
LuaObjGenerate = LuaObjGenerate or {}
LuaObjGenerate.modules = LuaObjGenerate.modules or {}

local function load(file)
  local m = LuaObjGenerate.modules[file]
  if not m then
    Util.DoFile((string.gsub(file, "%.", "/")) .. ".lua")
    m = LuaObjGenerate.modules[file]
    assert(m, "LuaObjGenerate: the module " .. file .. " did not file itself")
  end
  return m
end

function LuaObjGenerate.GenerateObj(file, comp)
  return load(file).New(comp)
end

function LuaObjGenerate.GenerateGlobalObj(file, comp)
  local obj = load(file).New(comp)
  _G[string.match(file, "([^%.]+)$")] = obj
  return obj
end

function LuaObjGenerate.RemoveObj(name)
  _G[name] = nil
end
