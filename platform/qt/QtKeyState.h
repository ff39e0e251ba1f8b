// The modifier keys as the window system reports them, behind the process's key state
// (platform/KeyState.h). Start-up installs one when the program has a display; headless, none is
// installed and no key is ever held.
//
//   platform::QtKeyState keys;
//   platform::SetKeyState(&keys);
//   ...
//   platform::SetKeyState(nullptr);   // before keys goes
#pragma once

#include <Qt>

#include "platform/KeyState.h"

namespace platform {

struct HeldKeys {
    bool control = false;
    bool shift = false;
    bool alt = false;

    bool operator==(const HeldKeys&) const = default;
};

// Which of the three keys a set of Qt's modifiers holds. The others (the Meta key, the keypad
// flag) hold none of them.
HeldKeys HeldKeysOf(Qt::KeyboardModifiers modifiers);

// Asks the window system at each call (QGuiApplication::queryKeyboardModifiers), not the state of
// the last event, so a key pressed while another window had the focus counts. Needs a
// QGuiApplication; GUI thread only.
class QtKeyState : public IKeyState {
public:
    bool IsControlDown() const override;
    bool IsShiftDown() const override;
    bool IsAltDown() const override;
};

}  // namespace platform
