#pragma once

#include <chrono>
#include <string>

#include "engine/sound_player.h"

struct ca_context;

namespace vestrel {

// Sound through libcanberra and the desktop's sound server. A new sound cuts
// off the one still playing; a file that cannot be played gives the sound
// theme's "bell", the warning is its "dialog-warning". The connection is made
// at the first sound; with no sound server every call returns at once, silent,
// and a new connection is tried only after a pause.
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
    // Forgets a context whose server has gone, so that the next sound reconnects.
    void dropIfDisconnected(int result);

    ca_context* context_ = nullptr;
    std::chrono::steady_clock::time_point nextAttempt_{};
};

}  // namespace vestrel
