/*
 * Answers whether Ctrl, Shift or Alt is down by asking the window system afresh at each call and
 * reducing Qt's modifier set to three flags; no state is kept between calls.
 */
#include "platform/qt/QtKeyState.h"

#include <QGuiApplication>

namespace platform {

namespace {

HeldKeys HeldNow() { return HeldKeysOf(QGuiApplication::queryKeyboardModifiers()); }

}  // namespace

HeldKeys HeldKeysOf(Qt::KeyboardModifiers modifiers) {
    HeldKeys held;
    held.control = modifiers.testFlag(Qt::ControlModifier);
    held.shift = modifiers.testFlag(Qt::ShiftModifier);
    held.alt = modifiers.testFlag(Qt::AltModifier);
    return held;
}

bool QtKeyState::IsControlDown() const { return HeldNow().control; }
bool QtKeyState::IsShiftDown() const { return HeldNow().shift; }
bool QtKeyState::IsAltDown() const { return HeldNow().alt; }

}  // namespace platform
