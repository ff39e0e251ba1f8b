// Which modifier keys the desktop user holds down now. Opening a project with Ctrl held runs the
// recovery of the file instead, and a few commands read Shift or Alt the same way; the window
// layer installs a key state that asks the window system, and without one no key is held, so
// headless runs and the gateway's commands always take the plain path.
//
//   if (platform::IsControlKeyDown()) ... recover instead of opening ...
#pragma once

namespace platform {

class IKeyState {
public:
    virtual ~IKeyState() = default;

    // Whether the key is down at the moment of the call.
    virtual bool IsControlDown() const = 0;
    virtual bool IsShiftDown() const = 0;
    virtual bool IsAltDown() const = 0;
};

// The process's current key state; one that holds no key until another is set. Setting null
// restores that one. The caller keeps ownership and keeps the object alive while it is current.
IKeyState& CurrentKeyState();
void SetKeyState(IKeyState* keyState);

bool IsControlKeyDown();
bool IsShiftKeyDown();
bool IsAltKeyDown();

}  // namespace platform
