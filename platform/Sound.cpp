/*
 * Forwards a sound id to the sink that an atomic pointer names at that moment, or to a silent
 * static one.
 */
#include "platform/Sound.h"

#include <atomic>

namespace platform {

namespace {

class SilentSink : public ISoundSink {
public:
    void Play(int) override {}
};

std::atomic<ISoundSink*> gCurrentSink{nullptr};

}  // namespace

ISoundSink& CurrentSoundSink() {
    static SilentSink silent;
    // Pairs with the release store in SetSoundSink: another thread sees the sink fully built.
    ISoundSink* current = gCurrentSink.load(std::memory_order_acquire);
    return current != nullptr ? *current : silent;
}

void SetSoundSink(ISoundSink* sink) {
    gCurrentSink.store(sink, std::memory_order_release);
}

void PlaySoundResource(int id) {
    CurrentSoundSink().Play(id);
}

}  // namespace platform
