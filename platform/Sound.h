// The program's sounds. A sound is named by the id of a resource the program carries (201 is the
// new-assignment chime); an id the program carries no sound for plays the platform's default
// sound. The window layer installs a sink that plays them; without one every sound is silent, so
// headless runs and tests make no noise.
//
//   platform::PlaySoundResource(201);
#pragma once

namespace platform {

class ISoundSink {
public:
    virtual ~ISoundSink() = default;

    // Plays the sound of that resource id and returns when it has ended.
    virtual void Play(int id) = 0;
};

// The process's current sink; a silent one until another is set. Setting null restores the silent
// one. The caller keeps ownership and keeps the sink alive while it is current.
ISoundSink& CurrentSoundSink();
void SetSoundSink(ISoundSink* sink);

// Plays the sound through the current sink.
void PlaySoundResource(int id);

}  // namespace platform
