/*
 * Simulates playback by counting time, without producing sound. Starting a clip appends a record
 * to a shared log, and update then moves the main clip and the one-shots forward until they end.
 * Disabling a source stops them all, and enabling it may start its clip again. The log grows until
 * it is cleared.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
std::vector<PlayedSound>& log() {
  static std::vector<PlayedSound> v;
  return v;
}
}  // namespace

void AudioClip::describe(ClassBuilder<AudioClip>& b) {
  b.field("length", &AudioClip::length);
  b.field("channels", &AudioClip::channels);
  b.field("frequency", &AudioClip::frequency);
}

void AudioSource::describe(ClassBuilder<AudioSource>& b) {
  b.asset("clip", &AudioSource::clip);
  b.field("volume", &AudioSource::volume);
  b.field("pitch", &AudioSource::pitch);
  b.field("loop", &AudioSource::loop);
  b.field("mute", &AudioSource::mute);
  b.field("playOnAwake", &AudioSource::playOnAwake);
}

void AudioSource::play() {
  if (!clip) {
    logWarning("AudioSource on '" + (sceneObject() ? sceneObject()->name() : std::string()) + "' has no clip to play");
    return;
  }
  if (!isActiveAndEnabled()) {
    logWarning("Can not play a disabled audio source");
    return;
  }
  playing_ = true;
  paused_ = false;
  time_ = 0;
  // Muting changes only the logged volume, to 0; the clip still runs. A volume of 1.5 is logged as
  // 1.
  AudioLog::record({sceneObject()->name(), clip->name(), mute ? 0.f : std::clamp(volume, 0.f, 1.f), false, Time::frameCount()});
}

void AudioSource::playOneShot(AudioClip* c, float volumeScale) {
  if (!c) {
    logError("PlayOneShot was called with a null audio clip");
    return;
  }
  if (!isActiveAndEnabled()) {
    logWarning("Can not play a disabled audio source");
    return;
  }
  // The length is taken now, so a later change to the clip does not alter how long this shot
  // lasts.
  shots_.push_back({c, c->length});
  // Only the source's volume is capped at 1, not the product: volume 0.5 with scale 3 logs 1.5.
  const float v = mute ? 0.f : std::clamp(volume, 0.f, 1.f) * std::max(0.f, volumeScale);
  AudioLog::record({sceneObject()->name(), c->name(), v, true, Time::frameCount()});
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
  shots_.clear();
}

// One-shots count even while the source is paused.
bool AudioSource::isPlaying() const { return (playing_ && !paused_) || !shots_.empty(); }

void AudioSource::onEnable() {
  if (playOnAwake && clip) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::update() {
  // Pausing freezes the one-shots along with the main clip.
  if (paused_) return;
  // Sound runs on real time, at the source's pitch.
  const float dt = Time::unscaledDeltaTime() * std::fabs(pitch);
  // A negative pitch also runs forward: at pitch -2, a frame of 0.1 s uses up 0.2 s.
  for (auto& s : shots_) s.left -= dt;
  // A shot also ends when its clip has been freed and the handle reads null.
  std::erase_if(shots_, [](const Shot& s) { return s.left <= 0 || !s.clip; });
  if (!playing_) return;
  time_ += dt;
  const float len = clip ? clip->length : 0.f;
  // A missing clip or one without length ends here, which also keeps a zero out of fmod.
  if (len <= 0) {
    playing_ = false;
  } else if (time_ >= len) {
    // Keeps the overshoot, so loops don't drift: 4.5 s into a 2 s clip becomes 0.5 s.
    if (loop) time_ = std::fmod(time_, len);
    else stop();
  }
}

void registerAudioClasses() {
  AudioClip::staticClass();
  AudioSource::staticClass();
}

void resetAudioState() { AudioLog::clear(); }

const std::vector<PlayedSound>& AudioLog::played() { return log(); }
int AudioLog::count(const std::string& clip) {
  return static_cast<int>(std::count_if(log().begin(), log().end(), [&](auto& p) { return p.clip == clip; }));
}
void AudioLog::clear() { log().clear(); }
void AudioLog::record(PlayedSound s) { log().push_back(std::move(s)); }

}  // namespace engine
