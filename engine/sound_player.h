#pragma once

#include <string>

namespace vestrel {

// Sound output. The sound plays on in the background and cuts off a sound
// still playing. playFile may first convert the file, which takes a moment
// for a long one, so it belongs off the UI thread; playWarning returns at
// once. Failures never reach the caller.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Plays a sound file; one that cannot be played gives the fallback sound.
    virtual void playFile(const std::string& path) = 0;
    // The desktop's warning beep.
    virtual void playWarning() = 0;
};

}  // namespace vestrel
