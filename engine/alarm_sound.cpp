#include "engine/alarm_sound.h"

#include <string_view>

#include "engine/utf8_text.h"

namespace vestrel {

void playAlarmSound(const std::string& wavText, SoundPlayer& sound, FileSystem& fs) {
    const std::string path(utf8Prefix(wavText, kMaxSoundPathCharacters));
    const FileKind kind = path.empty() ? FileKind::missing : fs.kind(path);
    if (kind != FileKind::missing && kind != FileKind::directory) {
        sound.playFile(path);
    } else {
        sound.playWarning();
    }
}

}  // namespace vestrel
