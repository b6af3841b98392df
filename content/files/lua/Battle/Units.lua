-- The sample's unit table: per monster id its template, kind, AI and numbers; the hero's and the
-- pet's numbers; the extra units a room kind holds (a trap, a chest monster), by room table id.
local Units = {}

local TPL = "Arts/Charactor/"

Units.hero = { template = "Actor/Human", hp = 500, mp = 100, atk = 60, def = 20, speed = 5,
  crit = 30, resilience = 10, hit = 60, dodge = 20, level = 1, normalSkill = 1001 }

Units.pet = { template = TPL .. "Pet/Pet_05", hp = 200, atk = 20, def = 5, speed = 5, level = 1,
  normalSkill = 2004, follow = 2 }

Units.monsters = {
  -- a plain fighter: detects, pursues and bites
  [101] = { name = "Mon_01", template = TPL .. "Monster/Mon_01_01", ai = 1, type = 1, hp = 120, atk = 30, def = 8,
    speed = 3, view = 6, pursuit = 12, skill = 2001, drops = { coin = 3, items = { { 5001, 1, 100 } } } },
  -- a captain: the first to see the hero rallies every monster of its room; slams and stuns
  [102] = { name = "Mon_02", template = TPL .. "Monster/Mon_02_01", ai = 8, type = 2, hp = 180, atk = 40, def = 12,
    speed = 2.5, view = 5, pursuit = 10, skill = 2002, drops = { coin = 5, items = { { 5002, 1, 100 } } } },
  -- a chest monster: runs about once found, drops its loot when it is broken
  [201] = { name = "Box_01", template = TPL .. "Monster/Box_01", ai = 2, type = 50, hp = 60, atk = 0, def = 0,
    speed = 4, view = 4, pursuit = 8, drops = { coin = 10, items = { { 5003, 1, 100 } } } },
  -- a spike trap: stings what steps near
  [301] = { name = "Trap_01", template = TPL .. "Monster/Trap_01", trap = true, type = 6, hp = 80, atk = 25, def = 0,
    speed = 0, skill = 2003, drops = { coin = 2 } },
}

-- Extra units of a room, by its table id: { monster id, local x, z }.
Units.roomExtras = {
  [20104] = { { 301, 0, 5 } },               -- the challenge room's trap
  [20106] = { { 201, 0, 0 } },               -- the box room's chest
  [20302] = { { 301, 0, 6 } },               -- the sample run's first fight room
  [20303] = { { 201, 2, -5 } },
}

-- Floor drops lying in a room from the start: { item id, num, local x, z }.
Units.floorDrops = {
  [20101] = { { 5004, 1, 3, 0 } },
  [20301] = { { 5004, 1, 3, 0 } },
}

-- The item rows the drops read (text fields as the tables hold them).
Units.items = {
  [1] = { name = "coin", quality = "1", icon = "coin", type1 = "1" },
  [5001] = { name = "fang", quality = "1", icon = "fang", type1 = "3" },
  [5002] = { name = "stone", quality = "2", icon = "stone", type1 = "3" },
  [5003] = { name = "gem", quality = "3", icon = "gem", type1 = "3" },
  [5004] = { name = "potion", quality = "1", icon = "potion", type1 = "2" },
}

-- Trap rows for TableData.getEntityConfig (text fields).
Units.entities = {
  [301] = { objects_hit = "1", objects_skill1 = "2003", skill_trigger = "1", trigger_range = "1.5",
    death_type = "1", destroy_type = "1", objects_atk = "25" },
}

-- Buff rows: 3001 the hero's shield, 3002 Mon_02's stun.
Units.buffs = {
  [3001] = { type = 18, dur = 5, trigger_value = "shield", effect = "buff/hudun" },
  [3002] = { type = 3, dur = 1.2, trigger_value = "", effect = "buff/xuanyun" },
}

-- Every template a battle spawns, loaded before the map is built.
function Units.templates()
  local out = { Units.hero.template, Units.pet.template }
  for _, id in ipairs({ 101, 102, 201, 301 }) do out[#out + 1] = Units.monsters[id].template end
  return out
end

return Units
