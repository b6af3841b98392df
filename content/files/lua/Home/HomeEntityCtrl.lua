-- One home entity's behaviour in the sample: it counts its taps and selections.
local M = {}
M.__index = M

function M.New(entity)
  local o = setmetatable({ entity = entity, taps = 0, selected = 0 }, M)
  entity:SetOnClickFunc(function() o.taps = o.taps + 1 end)
  entity:SetSelectedFunc(function() o.selected = o.selected + 1 end)
  entity:SetUnselectedFunc(function() end)
  entity:SetDestroyFunc(function() o.entity = nil end)
  HomeEntityCtrl = HomeEntityCtrl or {}
  HomeEntityCtrl[entity.m_Uniid] = o
  return o
end

LuaObjGenerate.modules["Home.HomeEntityCtrl"] = M
