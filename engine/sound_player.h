#pragma once

#include <string>

namespace vestrel {

// Sound output. Both calls return at once; the sound plays on in the
// background and cuts off a sound still playing. Failures are silent.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Plays a sound file; one that cannot be played gives the fallback sound.
    virtual void playFile(const std::string& path) = 0;
    // The desktop's warning beep.
    virtual void playWarning() = 0;
};

}  // namespace vestrel
