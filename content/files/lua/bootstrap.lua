-- The binding layer's support script: the event lists the frame looper fires.
--   FrameEvent:Add(fn[, self])       fn([self,] deltaTime, unscaledDeltaTime) each frame
--   EndOfFrameEvent:Add(fn[, self])  fn([self]) at the end of each frame
--   PhysicsStepEvent:Add(fn[, self]) fn([self,] fixedDeltaTime) each physics step
-- Listeners added or removed while an event fires take effect from its next firing.
local Event = {}
Event.__index = Event

function Event.New(name)
  return setmetatable({ name = name, list = {} }, Event)
end

function Event:Add(fn, obj)
  assert(type(fn) == "function", "Event:Add expects a function")
  local list = {}
  for i, e in ipairs(self.list) do list[i] = e end
  list[#list + 1] = { fn = fn, obj = obj }
  self.list = list
end

function Event:Remove(fn, obj)
  local list = {}
  for _, e in ipairs(self.list) do
    if not (e.fn == fn and e.obj == obj) then list[#list + 1] = e end
  end
  self.list = list
end

function Event:Count()
  return #self.list
end

function Event:Fire(...)
  for _, e in ipairs(self.list) do
    if e.obj ~= nil then e.fn(e.obj, ...) else e.fn(...) end
  end
end

_G.Event = Event
FrameEvent = Event.New("FrameEvent")
EndOfFrameEvent = Event.New("EndOfFrameEvent")
PhysicsStepEvent = Event.New("PhysicsStepEvent")
