#pragma once

#include <chrono>
#include <string>

#include "engine/sound_player.h"
#include "platform/private_runtime_folder.h"
#include "platform/transcoded_copies.h"

struct ca_context;

namespace vestrel {

// Sound through libcanberra and the desktop's sound server. A new sound cuts
// off the one still playing. A file libcanberra refuses (it reads only 8- and
// 16-bit PCM WAV and Ogg Vorbis) plays from a 16-bit copy made with libsndfile
// in a private runtime folder; one that cannot be decoded either gives the
// sound theme's "bell" and a line on stderr saying why. The warning is the theme's
// "dialog-warning". The connection is made at the first sound; with no sound
// server every call returns at once, silent, and a new connection is tried
// only after a pause. Calls may come from any one thread, one at a time.
class CanberraSoundPlayer final : public SoundPlayer {
  public:
    CanberraSoundPlayer() = default;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;
    ~CanberraSoundPlayer() override;

    void playFile(const std::string& path) override;
    void playWarning() override;

  private:
    // The open context, or null while there is no sound server.
    ca_context* context();
    // Plays with the given property (a file name or a theme's event), cutting
    // off the sound before; answers libcanberra's result.
    int play(const char* property, const std::string& value);
    // Plays a converted copy of the file, or the fallback sound and why.
    int playConverted(const std::string& path);
    // Forgets a context whose server has gone, so that the next sound reconnects.
    void dropIfDisconnected(int result);

    PrivateRuntimeFolder folder_;
    TranscodedCopies copies_{[this] { return folder_.path(); }};
    ca_context* context_ = nullptr;
    std::chrono::steady_clock::time_point nextAttempt_{};
};

}  // namespace vestrel
