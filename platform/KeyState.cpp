/*
 * Keeps one process-wide pointer to the current key state and sends every modifier query through
 * it, falling back to a built-in state whose answers are all false.
 */
#include "platform/KeyState.h"

#include <atomic>

namespace platform {

namespace {

class NoKeysHeld : public IKeyState {
public:
    bool IsControlDown() const override { return false; }
    bool IsShiftDown() const override { return false; }
    bool IsAltDown() const override { return false; }
};

std::atomic<IKeyState*> gCurrentKeyState{nullptr};

}  // namespace

IKeyState& CurrentKeyState() {
    static NoKeysHeld none;
    // Acquire pairs with the release in SetKeyState, so a thread that sees the new pointer also
    // sees the object behind it fully built.
    IKeyState* current = gCurrentKeyState.load(std::memory_order_acquire);
    return current != nullptr ? *current : none;
}

void SetKeyState(IKeyState* keyState) {
    gCurrentKeyState.store(keyState, std::memory_order_release);
}

bool IsControlKeyDown() { return CurrentKeyState().IsControlDown(); }
bool IsShiftKeyDown() { return CurrentKeyState().IsShiftDown(); }
bool IsAltKeyDown() { return CurrentKeyState().IsAltDown(); }

}  // namespace platform
