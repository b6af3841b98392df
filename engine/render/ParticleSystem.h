#pragma once
// A particle system as data: the main-module values, emission, and a count of live particles with
// their ages, advanced by game time (times the simulation speed) or by an explicit simulate call.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

enum class ParticleStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

class ParticleSystem : public Component {
  ENGINE_CLASS(ParticleSystem, Component)

 public:
  ParticleSystem() = default;
  static void describe(ClassBuilder<ParticleSystem>& b);

  // Main module
  float duration = 5;
  bool loop = true;
  float startDelay = 0;
  float startLifetime = 5;
  float startSize = 1;
  float startSpeed = 5;
  float startRotation = 0;  // radians
  float gravityModifier = 0;
  float simulationSpeed = 1;  // playback speed
  bool playOnAwake = true;
  int maxParticles = 1000;
  // Emission
  bool emissionEnabled = true;
  float emissionRate = 10;  // particles per second
  // Random source
  uint32_t randomSeed = 0;
  bool useAutoRandomSeed = true;

  // Every call takes the systems on child objects too unless withChildren is false.
  void play(bool withChildren = true);
  void stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void pause(bool withChildren = true);
  void clear(bool withChildren = true);
  // Stops, clears and plays again from the start.
  void restart(bool withChildren = true);
  // Advances by t seconds (times the simulation speed); with restartFirst the system starts from
  // time 0 without particles. The system is left paused, so a caller that simulates every frame
  // owns its clock.
  void simulate(float t, bool withChildren = true, bool restartFirst = true);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  bool isStopped() const { return !playing_ && !paused_; }
  bool isEmitting() const { return isPlaying() && emitting_; }
  // Playing, or particles still live, here or (withChildren) below.
  bool isAlive(bool withChildren = true) const;
  int particleCount() const { return static_cast<int>(ages_.size()); }
  // Seconds into the current cycle, start delay included.
  float time() const { return time_; }

  // The systems on this object and its descendants, this one first.
  std::vector<ParticleSystem*> withChildren() const;

  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  void advance(float dt);
  void playOne();
  bool playing_ = false;
  bool paused_ = false;
  bool emitting_ = false;
  float time_ = 0;
  float emitCarry_ = 0;
  std::vector<float> ages_;
};

}  // namespace engine
