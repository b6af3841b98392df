#pragma once
// Sound as data: clips with a length, sources that play them, and a record of every sound started,
// which is what tests look at.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class AudioClip : public Object {
  ENGINE_CLASS(AudioClip, Object)

 public:
  AudioClip() = default;
  AudioClip(std::string clipName, float length) : length(length) { setName(std::move(clipName)); }
  static void describe(ClassBuilder<AudioClip>& b);
  float length = 1;  // seconds
  int channels = 1;
  int frequency = 44100;
};

class AudioSource : public Component {
  ENGINE_CLASS(AudioSource, Component)

 public:
  AudioSource() = default;
  static void describe(ClassBuilder<AudioSource>& b);

  Handle<AudioClip> clip;
  float volume = 1;  // 0 .. 1
  float pitch = 1;
  bool loop = false;
  bool mute = false;
  bool playOnAwake = true;

  // Starts the source's clip from the beginning; logged and nothing when there is no clip.
  void play();
  // Plays a clip once over whatever the source plays, with the source's volume times the scale.
  void playOneShot(AudioClip* c, float volumeScale = 1);
  void stop();
  void pause() { paused_ = true; }
  void unPause() { paused_ = false; }
  bool isPlaying() const;
  float time() const { return time_; }

  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
  struct Shot {
    Handle<AudioClip> clip;
    float left;
  };
  std::vector<Shot> shots_;
};

// What the sources started, in order.
struct PlayedSound {
  std::string source;  // the source's object name
  std::string clip;
  float volume = 1;
  bool oneShot = false;
  int frame = 0;
};

// Makes the audio classes known by name (templates, data assets, Lua) before any is used.
void registerAudioClasses();
// Puts the process-wide state back as at start: the log of played sounds.
void resetAudioState();

class AudioLog {
 public:
  static const std::vector<PlayedSound>& played();
  static int count(const std::string& clip);
  static void clear();
  static void record(PlayedSound s);
};

}  // namespace engine
