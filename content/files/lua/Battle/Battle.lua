-- The sample game's battle module: what the battle asks of Lua (skills, formulas, damage, deaths,
-- drops, rooms, reports) and the road into the dungeon. Every line a reader of the run wants goes
-- through the log with the prefix "[battle]".
Battle = Battle or {}
local Skills = require("Battle.Skills")
local Formula = require("Battle.Formula")
local Units = require("Battle.Units")
local MapInfo = require("Battle.MapInfo")
require("Battle.BattleMap")

local function say(text) Util.Log("[battle] " .. text) end
local function num(v) return math.floor(v + 0.5) end

-- The state of one battle.
local B = {}
Battle.state = B
local function reset()
  B.mapId = nil
  B.hero = nil
  B.pet = nil
  B.rooms = {}        -- by node id: { room, alive, made, cleared, entered }
  B.roomOrder = {}    -- node ids in build order
  B.units = {}        -- by unique id: { actor, desc, room, name }
  B.drops = {}        -- floor items by unique id: { id, num, pos }
  B.nextUid = 0
  B.curRoom = nil
  B.deaths = 0
  B.picked = 0
  B.over = false
  B.steps = 0        -- physics steps since the start (0.02 s each)
end
reset()

local function newUid(prefix)
  B.nextUid = B.nextUid + 1
  return prefix .. B.nextUid
end

local function nameOf(actor)
  if IsNull(actor) then return "someone" end
  if B.hero and actor == B.hero then return "hero" end
  if B.pet and actor == B.pet then return "pet" end
  local u = B.units[actor.m_uniqueId]
  return u and u.name or actor.sceneObject.name
end

local function setAttrs(actor, d)
  for _, k in ipairs({ "atk", "def", "speed", "crit", "resilience", "hit", "dodge", "level" }) do
    actor:setAttrValue(k, d[k] or 0)
  end
  actor:setAttrValue("upper_hp", d.hp)
  actor:setAttrValue("hp", d.hp)
  actor:setAttrValue("upper_mp", d.mp or 0)
  actor:setAttrValue("mp", d.mp or 0)
end

local function template(path)
  local battle = LevelBattle.getInstance()
  local t = battle and battle.m_assetLoader:GetAsset(path)
  if not t then Util.LogError("[battle] the template " .. path .. " is not loaded") end
  return t
end

-- A point of a room's own frame in the world.
local function worldPoint(obj, p)
  return obj.position + obj.rotation * p
end

-- ---- the road into the dungeon ----

-- Loads the units' templates, then builds map `mapId` and spawns the hero in its first room.
function Battle.Start(mapId)
  local battle = LevelBattle.getInstance()
  if not battle or IsNull(battle.m_mapMaker) then
    Util.LogError("[battle] no battle scene to start map " .. tostring(mapId))
    return false
  end
  reset()
  B.mapId = mapId
  local loader = battle.m_assetLoader
  for _, path in ipairs(Units.templates()) do loader:LoadAsset(path) end
  loader:RegisterCallBack(function()
    local maker = battle.m_mapMaker
    if not MapInfo.Fill(maker, mapId) then
      Util.LogError("[battle] no map " .. tostring(mapId))
      return
    end
    say("map " .. mapId .. " loading")
    maker:LoadMap(Battle.OnMapBuilt)
  end)
  loader:LoadingAsset()
  return true
end

function Battle.OnMapBuilt()
  local battle = LevelBattle.getInstance()
  -- The map maker lists the root room first.
  local first = B.rooms[B.roomOrder[1] or -1]
  local room = first and first.room
  local spawn = room and room:GetPlayerSpawn()
  if not spawn then
    Util.LogError("[battle] the first room has no spawn point for the hero")
    return
  end
  local where = {}
  for _, id in ipairs(B.roomOrder) do
    local p = B.rooms[id].room.sceneObject.position
    where[#where + 1] = string.format("%d at %.0f %.0f", id, p.x, p.z)
  end
  say("map " .. B.mapId .. " built: " .. #B.roomOrder .. " rooms (" .. table.concat(where, ", ") .. ")")
  Battle.SpawnHero(spawn.m_position)
  battle:WaitOneFrame()
end

function Battle.SpawnHero(pos)
  local t = template(Units.hero.template)
  if not t then return end
  local obj = t:Instantiate()
  obj.name = "player"
  obj.position = pos
  local hero = obj:GetComponent("PlayerController")
  hero.m_actorCamp = ActorCamp.Camp_A
  setAttrs(hero, Units.hero)
  hero:Init()
  LevelBattle.getInstance():SetPlayer(obj)
  Skills.create(Units.hero.normalSkill, hero)
  B.hero = hero
  say(string.format("hero enters at %.1f %.1f, hp %d/%d", pos.x, pos.z, Units.hero.hp, Units.hero.hp))
  Battle.SpawnPet(hero)
end

function Battle.SpawnPet(hero)
  local d = Units.pet
  local t = template(d.template)
  if not t then return end
  local obj = t:Instantiate()
  obj.name = "pet"
  local p = hero.sceneObject.position
  obj.position = Vector3.New(p.x - 1, p.y, p.z - 1)
  local pet = obj:GetComponent("PetController")
  pet.m_actorType = ActorType.Pet
  pet.m_actorCamp = ActorCamp.Camp_A
  pet.m_uniqueId = newUid("p")
  pet._birthEff = "birth"
  setAttrs(pet, d)
  pet:Init()
  pet:setParam(d.speed, d.follow, -1)
  Skills.create(d.normalSkill, pet)
  pet:createAi(hero)
  hero:SetPet(pet)
  B.pet = pet
  say("pet follows the hero")
end

-- ---- rooms ----

function Battle.setRoomsTransform(nodes, count)
  B.roomOrder = {}
  for i = 1, count do
    local n = nodes[i]
    local obj = n and n.m_instantiate
    local room = obj and obj:GetComponent("Room")
    if room then
      B.roomOrder[#B.roomOrder + 1] = n.m_NodeId
      B.rooms[n.m_NodeId] = B.rooms[n.m_NodeId] or { room = room, alive = 0, made = false, cleared = false }
    end
  end
end

local function roomRecord(room)
  local r = B.rooms[room.m_NodeId]
  if not r then
    r = { room = room, alive = 0, made = false, cleared = false }
    B.rooms[room.m_NodeId] = r
  end
  return r
end

local function spawnUnit(id, pos, record)
  local d = Units.monsters[id]
  if not d then
    Util.LogError("[battle] no monster " .. tostring(id) .. " in the unit table")
    return
  end
  local t = template(d.template)
  if not t then return end
  local obj = t:Instantiate()
  local uid = newUid("m")
  obj.name = d.name .. "_" .. uid
  obj.position = pos
  local m = obj:GetComponent(d.trap and "TrapController" or "MonsterController")
  m.m_uniqueId = uid
  m.m_monsterId = id
  m.m_roomId = record.room.m_DataRoomId
  m.m_actorType = d.type
  setAttrs(m, d)
  if d.trap then
    m:Init()
  else
    m.m_ai_type = d.ai
    m._view_distance = d.view
    m._pursuit_distance = d.pursuit
    m:Init()
    m:SetMonsterId(id)
  end
  if d.skill then Skills.create(d.skill, m) end
  -- A trap stays when the room is cleared; every other unit counts.
  B.units[uid] = { actor = m, desc = d, room = record.room.m_NodeId, name = d.name, counts = not d.trap }
  if not d.trap then record.alive = record.alive + 1 end
  return m
end

-- The map maker has the room's units made: its spawn points, its extras, its floor drops.
function Battle.CreateMonster(room)
  local r = roomRecord(room)
  if r.made then return end
  r.made = true
  local obj = room.sceneObject
  for _, sp in ipairs(room:GetSpawns(DataSpawn.Type.Monster)) do
    if sp.m_sign == DataSpawn.Type.Monster then spawnUnit(sp.m_MonsterId, sp.m_position, r) end
  end
  for _, e in ipairs(Units.roomExtras[room.m_RoomTableId] or {}) do
    spawnUnit(e[1], worldPoint(obj, Vector3.New(e[2], 0, e[3])), r)
  end
  for _, f in ipairs(Units.floorDrops[room.m_RoomTableId] or {}) do
    local p = worldPoint(obj, Vector3.New(f[3], 0, f[4]))
    local uid = newUid("d")
    B.drops[uid] = { id = f[1], num = f[2], pos = p, room = room.m_NodeId }
    LevelBattle.getInstance():showDropItem(uid, f[1], f[2], p, p, 0)
  end
  say("room " .. room.m_NodeId .. " holds " .. r.alive .. " foes")
end

local function openDoors(nodeId)
  local rec = B.rooms[nodeId]
  local obj = rec and rec.room.sceneObject
  local join = obj and obj:FindChild("Join")
  if not join then return 0 end
  local opened = 0
  for i = 0, join.childCount - 1 do
    local socket = join:GetChild(i)
    for k = 0, socket.childCount - 1 do
      local door = socket:GetChild(k):GetComponent("DoorManager")
      if door and not door.m_IsOpen then
        door:OpenDoor()
        opened = opened + 1
      end
    end
  end
  return opened
end

local function checkCleared(nodeId)
  local r = B.rooms[nodeId]
  if not r or r.cleared or r.alive > 0 or not r.made then return end
  r.cleared = true
  local doors = openDoors(nodeId)
  say("room " .. nodeId .. " cleared" .. (doors > 0 and (", " .. doors .. " doors open") or ""))
end

-- A room trigger: the hero stands in room `nodeId`.
function Battle.SetMapNodeId(nodeId)
  local hero = B.hero
  local r = B.rooms[nodeId]
  if not hero or IsNull(hero) or not r or B.curRoom == nodeId then return end
  hero.m_roomId = r.room.m_DataRoomId
  hero:sendEnterRoom2Server(nodeId)
end

-- The hero entered room `nodeId` (a room trigger, or a door he walked through).
function Battle.enterRoom(nodeId, localPos)
  local r = B.rooms[nodeId]
  if not r or B.curRoom == nodeId then return end
  B.curRoom = nodeId
  local first = not r.entered
  r.entered = true
  say("room " .. nodeId .. " entered" .. (first and "" or " again"))
  if not r.made then r.room:CreateObject() end
  checkCleared(nodeId)
end

function Battle.resetMapData(failed) say("the map failed " .. tostring(failed) .. " times; it grows again") end
function Battle.EnterLobby() say("the map could not be built; back to the lobby") B.over = true end
function Battle.setMinimapDot(dots) end

-- The hero walked up to a closed door: it opens once the room he stands in is cleared.
function Battle.autoOpenDoor(doorObj, nodeId)
  local r = B.curRoom and B.rooms[B.curRoom]
  local door = not IsNull(doorObj) and doorObj:GetComponent("DoorManager")
  if door and not door.m_IsOpen and r and r.cleared then
    door:OpenDoor()
    say("door to room " .. tostring(nodeId) .. " opened")
  end
end
function Battle.showQuickOpen(show, quick, nodeId, targetId, crossing) end

-- ---- skills ----

function Battle.createSkill(id, actor)
  if IsNull(actor) then return nil end
  return Skills.create(id, actor)
end

function Battle.onUseSkill(id, actor)
  local d = Skills.list[id]
  if actor == B.hero and d and not d.normal then say("hero casts " .. d.name) end
  if d and d.buff then Battle.addBuff(actor, actor, d.buff, false, id) end
end

function Battle.playSkillCallLua(id, actor, target) end
function Battle.refreshSkillCd(id, cd, maxCd) end
function Battle.refreshMp()
  if B.hero and not IsNull(B.hero) then
    say(string.format("hero mp %d/%d", num(B.hero:getAttrValue("mp")), num(B.hero:getAttrValue("upper_mp"))))
  end
end
function Battle.refreshHp() end
function Battle.DoWeaponSkill() end
function Battle.getSkillWarningTime(id) return 0 end
function Battle.getEffectTime(path) return 0 end

-- The reasons a skill button was refused, by the battle's codes.
local errors = { [7] = "not enough hp", [8] = "not enough mana", [9] = "not enough energy", [54] = "no target in reach",
  [310] = "cannot act now" }
function Battle.showErrorMsg(code)
  say("skill refused: " .. (errors[code] or ("code " .. tostring(code))) .. " (" .. tostring(code) .. ")")
end

-- The touch input's tuning.
function Battle.getPlayerAtkNearMonsterRange() return 8 end
function Battle.getPlayerMoveInterval() return 0.2 end
function Battle.getPlayerAtkPropWeightAdd() return 0 end
function Battle.getPlayerAtkTrapWeightAdd() return 0 end

-- The attack button: the nearest foe in reach becomes the target and the hero pursues it.
function Battle.joyAttackCallLuaAndAtk(range, hero)
  local battle = LevelBattle.getInstance()
  local best, bestD = nil, range
  local p = hero.sceneObject.position
  for _, a in ipairs(battle:getEnemy(hero.m_actorCamp, p, range)) do
    if a.m_roomId == hero.m_roomId then
      local d = Vector3.Distance(a.sceneObject.position, p)
      if d < bestD then best, bestD = a, d end
    end
  end
  if not best then
    say("attack: no foe in reach")
    return
  end
  hero:SetTarget(best.sceneObject)
  hero:transSelfAction(ActionType.Pursuit, {})
end

-- A monster without a target feels something in its sphere: it takes the hero when in reach.
function Battle.joyAttackCallLuaAndTarget(range, monster)
  local hero = B.hero
  if not hero or IsNull(hero) or hero.m_death or IsNull(monster) then return end
  if monster.m_roomId ~= hero.m_roomId then return end
  if Vector3.Distance(hero.sceneObject.position, monster.sceneObject.position) <= range then
    monster:SetTarget(hero.sceneObject)
  end
end

function Battle.activeMonsterAndGetCd(uid) return 2 end
function Battle.monsterDoFallCallLua(monster) end
function Battle.onPlayerIdle() end
function Battle.refreshPvpUI() end

-- ---- damage ----

function Battle.formula_fight_crit(crit, resilience, level, critRate, resilienceRate)
  return Formula.crit(crit, resilience, level, critRate, resilienceRate)
end
function Battle.formula_fight_dodge(hit, dodge, level, hitRate, dodgeRate)
  return Formula.hit(hit, dodge, level, hitRate, dodgeRate)
end
function Battle.getBlockPer() return 0.5 end

local lastHit = {}  -- unique id -> the name of the last one to hit it

local function hitOne(atk, def, skillId, power)
  if IsNull(def) or def.m_death then return end
  local battle = LevelBattle.getInstance()
  local miss = battle:isMiss(atk, def)
  local crit = not miss and battle:isCrit(atk, def)
  local dmg = Formula.damage(atk:getAttrValue("atk"), def:getAttrValue("def"), power, crit)
  lastHit[def.m_uniqueId] = nameOf(atk)
  def:DealDamage(atk, miss, crit, false, dmg, 1, skillId)
  local d = Skills.list[skillId]
  if not miss and d and d.stun and not def.m_death then Battle.addBuff(atk, def, d.stun, false, skillId) end
end

-- A damage step's hit: the script works out and applies each defender's damage.
function Battle.calSkillDamage(atk, defenders, skillId)
  if IsNull(atk) then return end
  local d = Skills.list[skillId]
  local power = 1
  if d then
    for _, s in ipairs(d.steps) do
      if s[1] == "SkillActionDealDamage" then power = s.power or 1 end
    end
  end
  for _, def in ipairs(defenders) do hitOne(atk, def, skillId, power) end
end

-- A skill object's contact (a bolt, an area): `objects` are the scene objects it touched. The
-- caster may have died since it let go; the hit still counts.
function Battle.CalDamage(atk, objects, skillId, formula)
  if IsNull(atk) then return end
  local d = Skills.list[skillId]
  for _, o in ipairs(objects) do
    local def = not IsNull(o) and o:GetComponent("Actor")
    if def then
      say(nameOf(atk) .. "'s " .. (d and d.name or ("skill " .. tostring(skillId))) .. " hits " .. nameOf(def))
      hitOne(atk, def, skillId, d and d.power or 1)
    end
  end
end

-- After a hit lowered hp: was it blocked? And the hero's hp for the reader.
function Battle.DealDamage(reportId, skillId, atk, def, damage)
  local blocked = false
  if not IsNull(def) and def ~= B.hero then
    blocked = Util.Random(0, 100) < Formula.block(def:getAttrValue("def"))
  end
  if B.hero and def == B.hero then
    say(string.format("hero hp %d/%d", num(def:getAttrValue("hp")), num(def:getAttrValue("upper_hp"))))
  end
  return blocked
end

-- ---- buffs ----

function Battle.addBuff(atk, target, buffId, byServer, skillId)
  target = target or atk
  if IsNull(target) or target.m_death then return end
  local b = Units.buffs[buffId]
  if not b then
    Util.LogError("[battle] no buff " .. tostring(buffId))
    return
  end
  target:addBuff(buffId, b.type, b.dur, b.effect, "", skillId or 0)
  if b.type == 3 then say(nameOf(target) .. " stunned") end
  if b.type == 18 then say(nameOf(target) .. " shielded") end
end

-- Named formulas the buffs and skill objects read.
local formulas = {
  shield = function(level, a, b, def, upperHp) return 40 + 30 * (level or 1) end,
}
function Battle.executionFormula(name, level, a, b, def, upperHp)
  local f = formulas[name]
  if f then return f(level, a, b, def, upperHp) end
  return tonumber(name) or 0
end
function Battle.getAttractNum(skillId, formula) return 0 end

-- ---- deaths and drops ----

local function dropLoot(actor, d)
  local battle = LevelBattle.getInstance()
  local p = actor.sceneObject.position
  local parts = {}
  local coins = d.drops and d.drops.coin or 0
  for i = 1, coins do battle:showDropCoin(p, 0.1 * i) end
  if coins > 0 then parts[#parts + 1] = "coin x" .. coins end
  for _, it in ipairs(d.drops and d.drops.items or {}) do
    if Util.Random(0, 100) < it[3] then
      local uid = newUid("d")
      local at = Vector3.New(p.x + 0.8, p.y, p.z)
      B.drops[uid] = { id = it[1], num = it[2], pos = at }
      battle:showDropItem(uid, it[1], it[2], p, at, 0.3)
      parts[#parts + 1] = Units.items[it[1]].name .. " x" .. it[2]
    end
  end
  return #parts > 0 and table.concat(parts, ", ") or "nothing"
end

local function unitGone(uid)
  local u = B.units[uid]
  if not u or u.gone then return end
  u.gone = true
  local r = B.rooms[u.room]
  if r and u.counts then r.alive = r.alive - 1 end
  checkCleared(u.room)
end

function Battle.actionDeadCallLua(actor)
  if IsNull(actor) then return end
  if actor == B.hero then
    B.deaths = B.deaths + 1
    say("hero died")
    Routine.start(function()
      Routine.wait(2)
      local battle = LevelBattle.getInstance()
      if battle and not B.over then battle:RelivePlayer() end
    end)
    return
  end
  local u = B.units[actor.m_uniqueId]
  if not u or u.dead then return end
  u.dead = true
  say(u.name .. " killed by " .. (lastHit[actor.m_uniqueId] or "someone") .. ", drops " .. dropLoot(actor, u.desc))
  unitGone(actor.m_uniqueId)
end

function Battle.actionReliveCallLua(actor)
  if IsNull(actor) or actor ~= B.hero then return end
  actor:setAttrValue("hp", actor:getAttrValue("upper_hp"))
  say(string.format("hero relived, hp %d/%d", num(actor:getAttrValue("hp")), num(actor:getAttrValue("upper_hp"))))
end

function Battle.ShowDieItems() end
function Battle.ResetEquipItem(uid) end

-- A chest or exploding monster left without being killed.
function Battle.OnMonsterDeath(roomId, monsterId, uid, actor)
  local u = B.units[uid]
  if u and not u.dead then
    u.dead = true
    say(u.name .. " got away")
  end
  unitGone(uid)
end

-- A trap died.
function Battle.killEntity(contextId, uid, entityId, pos)
  local u = B.units[uid]
  if u and not u.dead then
    u.dead = true
    say(u.name .. " broken by " .. (lastHit[uid] or "someone") .. ", drops " .. dropLoot(u.actor, u.desc))
  end
end
function Battle.onTrapDead(uid, byLua) unitGone(uid) end

-- A floor item reached the hero.
function Battle.PickupItems(uid, id, num)
  local row = Units.items[id]
  B.drops[uid] = nil
  B.picked = B.picked + 1
  say("picked up " .. (row and row.name or ("item " .. tostring(id))) .. " x" .. tostring(num))
end

-- Floor items within reach of the hero fly to it.
local function pickNear()
  local hero = B.hero
  if not hero or IsNull(hero) or hero.m_death then return end
  local battle = LevelBattle.getInstance()
  local p = hero.sceneObject.position
  for uid, d in pairs(B.drops) do
    if not d.asked and Vector3.Distance(d.pos, p) < 1.5 then
      local item = battle.dropItems[uid]
      if item and not IsNull(item) then
        d.asked = true
        item:OnPickUp(hero.sceneObject)
      end
    end
  end
end

-- ---- the portal and the rest ----

function Battle.getConsumeTili() return 0 end
function Battle.showConsumeTiliDialog(cost) end
function Battle.doDelivery() say("the hero takes the portal") Battle.Finish("portal") end
function Battle.CloseChatNotify() end
function Battle.ExceptionExit() end

-- ---- the frame ----

function Battle.OnStep()
  if not B.mapId then return end
  B.steps = B.steps + 1
  if B.hero and B.steps % 5 == 0 then pickNear() end
end

-- How the battle stands, for the last line of a run.
function Battle.Summary()
  local cleared, entered = 0, 0
  for _, id in ipairs(B.roomOrder) do
    local r = B.rooms[id]
    if r.cleared then cleared = cleared + 1 end
    if r.entered then entered = entered + 1 end
  end
  local hero = B.hero
  local alive = hero and not IsNull(hero) and not hero.m_death
  local hp = hero and not IsNull(hero) and string.format(" hp %d/%d", num(hero:getAttrValue("hp")), num(hero:getAttrValue("upper_hp"))) or ""
  return string.format("rooms cleared %d/%d (entered %d), hero %s%s, deaths %d, picked up %d, %.1f s simulated",
    cleared, #B.roomOrder, entered, alive and "alive" or "dead", hp, B.deaths, B.picked, B.steps * 0.02)
end

function Battle.Finish(reason)
  if B.over then return end
  B.over = true
  say("battle over (" .. reason .. "): " .. Battle.Summary())
end

return Battle
