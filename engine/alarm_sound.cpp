#include "engine/alarm_sound.h"

#include <string_view>

#include "engine/utf8_text.h"

namespace vestrel {

void playAlarmSound(const std::string& soundFile, SoundPlayer& sound, FileSystem& fs) {
    const std::string path(utf8Prefix(soundFile, kMaxSoundPathCharacters));
    // Only a regular file is opened: a FIFO or device could block the player
    // for good, so it counts as missing.
    if (!path.empty() && fs.kind(path) == FileKind::regular) {
        sound.playFile(path);
    } else {
        sound.playWarning();
    }
}

}  // namespace vestrel
