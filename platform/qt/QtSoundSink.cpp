/*
 * Ignores the sound's id and rings the window system's beep.
 */
#include "platform/qt/QtSoundSink.h"

#include <QApplication>

namespace platform {

void QtSoundSink::Play(int) { QApplication::beep(); }

}  // namespace platform
