#include "alarm_sound.h"

#include <sys/stat.h>

#include <string_view>

#include "utf8_text.h"

namespace vestrel {

namespace {

bool isFileNotDirectory(const std::string& path) {
    // A NUL would cut the path short and name some other file.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

void playAlarmSound(const std::string& wavText, SoundPlayer& sound) {
    const std::string path(utf8Prefix(wavText, kMaxSoundPathCharacters));
    if (isFileNotDirectory(path)) {
        sound.playFile(path);
    } else {
        sound.playWarning();
    }
}

}  // namespace vestrel
