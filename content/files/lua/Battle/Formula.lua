-- The fight formulas: chances the battle rolls against, the damage of one hit and the block.
local Formula = {}

local function clamp(x, lo, hi) return math.max(lo, math.min(hi, x)) end

-- Chance of a critical hit: the attacker's crit against the defender's resilience, plus rates.
function Formula.crit(crit, resilience, level, critRate, resilienceRate)
  local base = crit / (crit + resilience + 10 * level + 50)
  return clamp(base + critRate - resilienceRate, 0, 0.75)
end

-- Chance to land a hit (the battle counts a miss above it).
function Formula.hit(hit, dodge, level, hitRate, dodgeRate)
  local base = 0.9 + (hit - dodge) / (hit + dodge + 10 * level + 100)
  return clamp(base + hitRate - dodgeRate, 0.4, 1)
end

-- The damage of one hit: attack against defence, times the skill's power and 1.5 on a critical hit.
function Formula.damage(atk, def, power, crit)
  local d = math.max(1, atk * power - def * 0.5)
  if crit then d = d * 1.5 end
  return math.floor(d + 0.5)
end

-- The block chance in percent of a defender with `def`.
function Formula.block(def) return clamp(def / 4, 0, 30) end

return Formula
