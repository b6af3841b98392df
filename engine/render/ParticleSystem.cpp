/*
 * Tracks particles purely as a list of ages; no positions or velocities are simulated. Both update
 * and simulate feed scaled time into advance, which walks through the start delay and the emission
 * cycles, ages and removes particles, and adds new ones. Playing, paused and emitting are separate
 * flags, so a system can stop emitting while its remaining particles live out their time. The
 * public calls apply the same step to this system and, when asked, to those below it.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
// Shortest cycle the stepping accepts, so a zero duration cannot spin.
constexpr float kMinCycle = 0.001f;
// Bounds the work of one huge time step: at the shortest cycle, 10000 cycles cover 10 seconds.
// Time left beyond that only ages particles.
constexpr int kMaxCyclesPerAdvance = 10000;
}  // namespace

void ParticleSystem::describe(ClassBuilder<ParticleSystem>& b) {
  b.field("duration", &ParticleSystem::duration);
  b.field("loop", &ParticleSystem::loop);
  b.field("startDelay", &ParticleSystem::startDelay);
  b.field("startLifetime", &ParticleSystem::startLifetime);
  b.field("startSize", &ParticleSystem::startSize);
  b.field("startSpeed", &ParticleSystem::startSpeed);
  b.field("startRotation", &ParticleSystem::startRotation);
  b.field("gravityModifier", &ParticleSystem::gravityModifier);
  b.field("simulationSpeed", &ParticleSystem::simulationSpeed);
  b.field("playOnAwake", &ParticleSystem::playOnAwake);
  b.field("maxParticles", &ParticleSystem::maxParticles);
  b.field("emissionEnabled", &ParticleSystem::emissionEnabled);
  b.field("emissionRate", &ParticleSystem::emissionRate);
  b.field("randomSeed", &ParticleSystem::randomSeed);
  b.field("useAutoRandomSeed", &ParticleSystem::useAutoRandomSeed);
}

// Without a scene object the list holds just this system. Skipping it in the loop keeps it from
// being handled twice when the search returns it too.
std::vector<ParticleSystem*> ParticleSystem::withChildren() const {
  std::vector<ParticleSystem*> out{const_cast<ParticleSystem*>(this)};
  if (!sceneObject()) return out;
  for (auto* p : sceneObject()->getComponentsInChildren<ParticleSystem>())
    if (p != this) out.push_back(p);
  return out;
}

// Resuming from pause keeps the clock and the emission remainder; only a start from stopped resets
// them. Particles left from an earlier run are kept either way.
void ParticleSystem::playOne() {
  if (playing_ && !paused_) return;
  if (!playing_) {
    time_ = 0;
    emitCarry_ = 0;
    emitting_ = true;
  }
  playing_ = true;
  paused_ = false;
}

void ParticleSystem::play(bool children) {
  if (!children) return playOne();
  for (auto* p : withChildren()) p->playOne();
}

void ParticleSystem::stop(bool children, ParticleStopBehavior behavior) {
  for (auto* p : children ? withChildren() : std::vector<ParticleSystem*>{this}) {
    p->playing_ = false;
    p->paused_ = false;
    p->emitting_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) p->ages_.clear();
  }
}

void ParticleSystem::pause(bool children) {
  for (auto* p : children ? withChildren() : std::vector<ParticleSystem*>{this})
    if (p->playing_) p->paused_ = true;
}

void ParticleSystem::clear(bool children) {
  for (auto* p : children ? withChildren() : std::vector<ParticleSystem*>{this}) p->ages_.clear();
}

void ParticleSystem::restart(bool children) {
  stop(children, ParticleStopBehavior::StopEmittingAndClear);
  play(children);
}

// A stopped system starts from zero even when restartFirst is false, since it has no run to
// continue.
void ParticleSystem::simulate(float t, bool children, bool restartFirst) {
  for (auto* p : children ? withChildren() : std::vector<ParticleSystem*>{this}) {
    if (restartFirst || p->isStopped()) {
      p->ages_.clear();
      p->time_ = 0;
      p->emitCarry_ = 0;
      p->emitting_ = true;
    }
    p->playing_ = true;
    p->advance(t * p->simulationSpeed);
    // A system that ended during the step has already cleared playing_, so it reads as stopped
    // instead of paused.
    p->paused_ = p->playing_;
  }
}

bool ParticleSystem::isAlive(bool children) const {
  for (auto* p : children ? withChildren() : std::vector<ParticleSystem*>{const_cast<ParticleSystem*>(this)})
    if ((p->playing_ && p->emitting_) || !p->ages_.empty()) return true;
  return false;
}

// Splits dt at the end of the delay and at each cycle end, so one long step passes through the
// same phases as many short ones.
void ParticleSystem::advance(float dt) {
  if (dt <= 0) return;
  const float cycle = std::max(duration, kMinCycle);
  float remaining = dt;
  int cycles = 0;
  while (remaining > 0 && emitting_ && cycles < kMaxCyclesPerAdvance) {
    float step;
    if (time_ < startDelay) {
      step = std::min(remaining, startDelay - time_);
    } else {
      step = std::min(remaining, startDelay + cycle - time_);
      // Age what is there, then add what this stretch emits, each as old as the time left in it.
      for (auto& a : ages_) a += step;
      std::erase_if(ages_, [&](float a) { return a >= startLifetime; });
      if (emissionEnabled && emissionRate > 0) {
        // The fraction of a particle is carried to the next stretch: at rate 10, a step of 0.25
        // gives 2.5, so 2 are emitted now and 0.5 is kept. Particles refused by maxParticles are
        // not made up for later.
        emitCarry_ += emissionRate * step;
        const int n = static_cast<int>(emitCarry_);
        emitCarry_ -= n;
        for (int j = 0; j < n && static_cast<int>(ages_.size()) < maxParticles; ++j) {
          // Spreads births evenly over the stretch: for step 0.25 and n = 2 the ages are 0.1875
          // and 0.0625. Those already past their lifetime are not added.
          float age = step * (1.f - (j + 0.5f) / n);
          if (age < startLifetime) ages_.push_back(age);
        }
      }
      time_ += step;
      remaining -= step;
      if (time_ >= startDelay + cycle) {
        ++cycles;
        if (loop) {
          // Returns to the end of the delay, not to 0, so the delay is waited out only once per
          // play.
          time_ = startDelay;
        } else {
          time_ = startDelay + cycle;
          emitting_ = false;
        }
      }
      continue;
    }
    time_ += step;
    remaining -= step;
  }
  // Reached with time left when emission ended within this step or the cycle limit was hit; the
  // particles still have to age by the rest.
  if (remaining > 0) {
    for (auto& a : ages_) a += remaining;
    std::erase_if(ages_, [&](float a) { return a >= startLifetime; });
  }
  // A system that does not loop keeps playing until its last particle dies, not just until its
  // duration is over.
  if (!emitting_ && ages_.empty()) playing_ = false;
}

void ParticleSystem::onEnable() {
  if (playOnAwake) playOne();
}

void ParticleSystem::onDisable() {
  playing_ = paused_ = emitting_ = false;
  ages_.clear();
}

// After stop with StopEmitting, playing_ is false but particles remain, so they are aged here
// without going through advance.
void ParticleSystem::update() {
  if (paused_) return;
  const float dt = Time::deltaTime() * simulationSpeed;
  if (playing_) {
    advance(dt);
  } else if (!ages_.empty()) {
    for (auto& a : ages_) a += dt;
    std::erase_if(ages_, [&](float a) { return a >= startLifetime; });
  }
}

}  // namespace engine
