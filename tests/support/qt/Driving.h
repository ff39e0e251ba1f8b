// Driving widgets from tests as a user would: typing any text, and acting on a modal dialog or
// box once the nested loop that shows it is running.
#pragma once

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

// Types text into widget one character at a time (a surrogate pair as one), each as a key press
// and release that carries it, as a keyboard with that character would.
inline void TypeText(QWidget* widget, const QString& text) {
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype units =
            (text.at(at).isHighSurrogate() && at + 1 < text.size()) ? 2 : 1;
        const QString character = text.mid(at, units);
        at += units;
        const QChar c = character.at(0);
        if (units == 1 && c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &release);
    }
}

// Runs action on the application's modal widget as soon as the event loop runs: call it just
// before the code that opens the dialog or box and waits in its loop. The action must end what
// it was given, or the test waits for ever; with no modal widget it fails the test instead.
inline void WhenModalShows(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, qApp, [action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal widget is open";
            return;
        }
        action(modal);
    });
}
