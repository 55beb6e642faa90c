#pragma once

#include <cstddef>
#include <string>

#include "engine/file_system.h"
#include "engine/sound_player.h"

namespace vestrel {

// Only this many characters of the sound file's text are looked at.
inline constexpr std::size_t kMaxSoundPathCharacters = 201;

// Plays the sound file the text names, cut to its first 201 characters, when
// it is a regular file (or a link to one); otherwise the warning beep. May
// block while the file system answers: call it off the user-interface thread.
void playAlarmSound(const std::string& soundFile, SoundPlayer& sound, FileSystem& fs);

}  // namespace vestrel
