// The program's sounds on the desktop, behind the process's sound sink (platform/Sound.h). Every
// sound, whatever its resource id, is one beep of the window system (QApplication::beep): the
// program carries no sound files to play, and the beep needs no multimedia library. Start-up
// installs one when the program has a display; headless, none is installed and every sound is
// silent.
//
//   platform::QtSoundSink sounds;
//   platform::SetSoundSink(&sounds);
//   ...
//   platform::SetSoundSink(nullptr);   // before sounds goes
#pragma once

#include "platform/Sound.h"

namespace platform {

// Needs a QApplication; GUI thread only. The beep does not wait for the sound to end.
class QtSoundSink : public ISoundSink {
public:
    void Play(int id) override;
};

}  // namespace platform
