// A key state whose keys a test presses by setting them. It is the process's current key state
// for its lifetime and restores the one before when it goes.
//
//   fakes::FakeKeyState keys;
//   keys.control = true;   // Ctrl held from now on
#pragma once

#include "platform/KeyState.h"

namespace fakes {

class FakeKeyState : public platform::IKeyState {
public:
    FakeKeyState() : previous_(&platform::CurrentKeyState()) { platform::SetKeyState(this); }
    ~FakeKeyState() override { platform::SetKeyState(previous_); }

    FakeKeyState(const FakeKeyState&) = delete;
    FakeKeyState& operator=(const FakeKeyState&) = delete;

    bool IsControlDown() const override { return control; }
    bool IsShiftDown() const override { return shift; }
    bool IsAltDown() const override { return alt; }

    bool control = false;
    bool shift = false;
    bool alt = false;

private:
    platform::IKeyState* previous_;
};

}  // namespace fakes
