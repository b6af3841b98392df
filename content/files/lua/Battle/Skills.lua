-- The sample's skill table and the builder Battle.createSkill reads it with. Each entry gives the
-- skill's fields and its steps in play order; the step kinds are the binding's classes.
--   anim: the caster's clip, cd: seconds, range: the distance a target must be within,
--   target: a target in range is needed, mp: the mana a cast costs, steps: { kind, fields... }
local Skills = {}

Skills.list = {
  -- the hero's normal attack: a short sector in front
  [1001] = { name = "slash", normal = true, target = true, anim = "attack_01", cd = 0, range = 2.2,
    steps = {
      { "SkillActionEffect", anim = "skillhuman01/jida", time = 0.5 },
      { "SkillActionDealDamage", frames = "9", aoe = 1, aoeRange = "2.4,70", power = 1.0, shake = true },
    } },
  -- an area hit all round the hero
  [1002] = { name = "whirl", anim = "skill01", cd = 4, range = 3, mp = 20,
    steps = {
      { "SkillActionEffect", anim = "skillhuman01/human@skill01", time = 0.8 },
      { "SkillActionDealDamage", frames = "8,20", aoe = 1, aoeRange = "3.5,180", power = 0.8 },
    } },
  -- a bolt that flies to the target and bursts on the first foe it touches
  [1003] = { name = "bolt", anim = "skill02", cd = 3, range = 8, mp = 15, target = true, power = 1.6,
    steps = {
      { "SkillActionEffectBullet", cast = "skillhuman01/human@skill02", bullet = "skillhuman01/bolt",
        impact = "skillhuman01/jida", speed = 8, height = 0.8 },
    } },
  -- a shield on the hero: absorbs damage up to its capacity (buff 3001)
  [1004] = { name = "guard", anim = "skill03", cd = 8, range = 0, mp = 25, buff = 3001,
    steps = {
      { "SkillActionEffect", anim = "skillhuman01/human@skill03", time = 0.6 },
    } },
  -- Mon_01's bite
  [2001] = { name = "bite", normal = true, target = true, anim = "attack_01", cd = 1.2, range = 1.8,
    steps = {
      { "SkillActionEffect", anim = "skillmonster01/mon_attack", time = 0.4 },
      { "SkillActionDealDamage", frames = "10", aoe = 1, aoeRange = "2,60", power = 1.0 },
    } },
  -- Mon_02's slam: it stuns what it hits (buff 3002)
  [2002] = { name = "slam", normal = true, target = true, anim = "attack_01", cd = 2.5, range = 2.2, stun = 3002,
    steps = {
      { "SkillActionEffect", anim = "skillmonster01/mon_attack", time = 0.4 },
      { "SkillActionDealDamage", frames = "14", aoe = 1, aoeRange = "2.4,80", power = 1.3 },
    } },
  -- the spike trap's sting
  [2003] = { name = "spikes", normal = true, target = true, anim = "attack_01", cd = 1.5, range = 1.5,
    steps = {
      { "SkillActionEffect", anim = "skillmonster01/mon_attack", time = 0.3 },
      { "SkillActionDealDamage", frames = "6", aoe = 1, aoeRange = "1.6,180", power = 0.6 },
    } },
  -- the pet's nip
  [2004] = { name = "nip", normal = true, target = true, anim = "attack_01", cd = 1, range = 1.6,
    steps = {
      { "SkillActionDealDamage", frames = "8", power = 0.5 },
    } },
}

-- The hero's buttons, in order.
Skills.heroSkills = { 1002, 1003, 1004 }

local function buildStep(skill, desc, steps)
  local kind = desc[1]
  local cls = rawget(_G, kind)
  if not cls then
    Util.LogError("[battle] skill " .. skill.m_skillID .. ": no step kind " .. tostring(kind))
    return nil
  end
  local step = cls()
  step.m_skill = skill
  if kind == "SkillActionEffect" then
    step.m_effectPoint = ""
    step:SetAnim(desc.anim)
    step.m_effectTime = desc.time or 0.5
  elseif kind == "SkillActionEffectBullet" then
    step.m_effectName1 = desc.cast
    step.m_effectName1Time = 0.5
    step.m_effectName2 = desc.bullet
    step.m_effectName3 = desc.impact
    step.m_effType = 1      -- ends at its first hit
    step.m_trackType = 1    -- homes on the target
    step.m_effSpeed = desc.speed
    step.m_oriHeight = desc.height
  elseif kind == "SkillActionDealDamage" then
    step.m_hitFrame = desc.frames
    if desc.aoe then
      step.m_aoeType = desc.aoe
      step.m_aoeRange = desc.aoeRange
      -- the sector is centred on the skill's effect
      for i = #steps, 1, -1 do
        if steps[i].kind == "SkillActionEffect" then step.m_effectAction = steps[i].step break end
      end
    end
    step.damageType = 1
    if desc.shake then step:addShakeParam(1, tonumber(desc.frames) or 1, 3, 3, 0.1) end
  end
  return step
end

-- Builds skill `id` for `actor` from the table and adds it; nil for an unknown id (logged).
function Skills.create(id, actor)
  local desc = Skills.list[id]
  if not desc then
    Util.LogError("[battle] no skill " .. tostring(id) .. " in the skill table")
    return nil
  end
  local s = SkillBase()
  s.m_skillID = id
  s.m_bNormalSkill = desc.normal or false
  s.m_animName = desc.anim
  s.m_maxCd = desc.cd or 0
  s.m_skillDis = desc.range or 0
  s.m_bRequireTarget = desc.target or false
  s.m_skillLevel = 1
  if desc.mp then
    s.m_consumeType = 2
    s.m_consumeValue = desc.mp
  end
  local built = {}
  for _, sd in ipairs(desc.steps) do
    local step = buildStep(s, sd, built)
    if step then
      s:AddAction(step)
      built[#built + 1] = { kind = sd[1], step = step }
    end
  end
  actor:AddSkill(id, s)
  if desc.normal then actor:updateNormalSkill(s) end
  return s
end

return Skills
