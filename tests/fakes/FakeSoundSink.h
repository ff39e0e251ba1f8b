// A sound sink that records the id of every sound played instead of playing it. It is the
// process's current sink for its lifetime and restores the one before when it goes.
#pragma once

#include <string>
#include <vector>

#include "fakes/Scripted.h"
#include "platform/Sound.h"

namespace fakes {

class FakeSoundSink : public platform::ISoundSink {
public:
    FakeSoundSink() : previous_(&platform::CurrentSoundSink()) { platform::SetSoundSink(this); }
    ~FakeSoundSink() override { platform::SetSoundSink(previous_); }

    FakeSoundSink(const FakeSoundSink&) = delete;
    FakeSoundSink& operator=(const FakeSoundSink&) = delete;

    void Play(int id) override {
        played.push_back(id);
        Note(journal, "play sound " + std::to_string(id));
    }

    // Every id played, in order.
    std::vector<int> played;
    Journal* journal = nullptr;

private:
    platform::ISoundSink* previous_;
};

}  // namespace fakes
