// The modifier keys read from Qt: each of Ctrl, Shift and Alt from its own modifier, nothing from
// the others. Qt's offscreen platform has no keyboard to hold a key on, so the live reading is
// checked only for holding nothing.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "platform/KeyState.h"
#include "platform/qt/QtKeyState.h"

namespace {

using platform::HeldKeys;
using platform::HeldKeysOf;

TEST(DesktopQtKeyStateTest, EachKeyComesFromItsOwnModifier) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        HeldKeys expected;
    };
    const Case cases[] = {
        {Qt::NoModifier, {false, false, false}},
        {Qt::ControlModifier, {true, false, false}},
        {Qt::ShiftModifier, {false, true, false}},
        {Qt::AltModifier, {false, false, true}},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, {true, true, true}},
        {Qt::ControlModifier | Qt::KeypadModifier, {true, false, false}},
        {Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier, {false, false, false}},
    };
    for (const Case& c : cases) {
        const HeldKeys held = HeldKeysOf(c.modifiers);
        EXPECT_EQ(held.control, c.expected.control) << c.modifiers.toInt();
        EXPECT_EQ(held.shift, c.expected.shift) << c.modifiers.toInt();
        EXPECT_EQ(held.alt, c.expected.alt) << c.modifiers.toInt();
    }
}

TEST(DesktopQtKeyStateTest, InstalledItAnswersForTheProcess) {
    ASSERT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
    platform::QtKeyState keys;
    platform::SetKeyState(&keys);
    EXPECT_EQ(&platform::CurrentKeyState(), &keys);
    EXPECT_FALSE(platform::IsControlKeyDown());
    EXPECT_FALSE(platform::IsShiftKeyDown());
    EXPECT_FALSE(platform::IsAltKeyDown());
    platform::SetKeyState(nullptr);
}

}  // namespace
