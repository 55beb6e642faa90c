#include "platform/canberra_sound_player.h"

#include <canberra.h>

#include <cstdint>
#include <exception>

#include "platform/standard_error.h"

namespace vestrel {

namespace {

// Every sound is played under this one id, so that cancelling it stops
// whatever this player still plays.
constexpr std::uint32_t kSoundId = 1;
// An unreachable sound server is asked again only after this pause, so that
// a server that answers slowly cannot hold up every call.
constexpr std::chrono::seconds kRetryPause{10};

bool lostConnection(int result) {
    return result == CA_ERROR_DISCONNECTED || result == CA_ERROR_STATE ||
           result == CA_ERROR_FORKED || result == CA_ERROR_DESTROYED;
}

}  // namespace

CanberraSoundPlayer::~CanberraSoundPlayer() {
    if (context_ != nullptr) ca_context_destroy(context_);
}

void CanberraSoundPlayer::playFile(const std::string& path) {
    int result = play(CA_PROP_MEDIA_FILENAME, path);
    // libcanberra reads the header before it answers, so a format it does not
    // know is refused here and then, not later while playing.
    if (result != CA_SUCCESS && context_ != nullptr && !lostConnection(result)) {
        result = playConverted(path);
    }
    dropIfDisconnected(result);
}

int CanberraSoundPlayer::playConverted(const std::string& path) {
    std::string why;
    try {
        const int result = play(CA_PROP_MEDIA_FILENAME, copies_.copyOf(path));
        if (result == CA_SUCCESS || lostConnection(result)) return result;
        why = ca_strerror(result);
    } catch (const std::exception& error) {  // nothing may escape to the caller's thread
        why = error.what();
    }
    sayOnStandardError("vestrel: cannot play " + path + ": " + why + "; playing the bell instead");
    return play(CA_PROP_EVENT_ID, "bell");
}

void CanberraSoundPlayer::playWarning() {
    dropIfDisconnected(play(CA_PROP_EVENT_ID, "dialog-warning"));
}

ca_context* CanberraSoundPlayer::context() {
    if (context_ != nullptr) return context_;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAttempt_) return nullptr;
    ca_context* created = nullptr;
    if (ca_context_create(&created) == CA_SUCCESS) {
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "vestrel", nullptr);
        if (ca_context_open(created) == CA_SUCCESS) return context_ = created;
        ca_context_destroy(created);
    }
    nextAttempt_ = now + kRetryPause;
    return nullptr;
}

int CanberraSoundPlayer::play(const char* property, const std::string& value) {
    ca_context* context = this->context();
    if (context == nullptr) return CA_ERROR_NODRIVER;
    ca_context_cancel(context, kSoundId);
    return ca_context_play(context, kSoundId, property, value.c_str(), nullptr);
}

void CanberraSoundPlayer::dropIfDisconnected(int result) {
    if (context_ == nullptr || !lostConnection(result)) return;
    ca_context_destroy(context_);
    context_ = nullptr;
}

}  // namespace vestrel
