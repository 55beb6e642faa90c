#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "engine/alert_settling.h"
#include "engine/watch.h"

namespace vestrel {

// Where the monitoring cycle stands. Each phase carries the data that only it
// has, so no two facts about the cycle can contradict each other.
namespace phase {

// Before the first activation, after a failure that stopped the watch.
struct Idle {};

// Watching, from the activation's baseline until the alert.
struct Watching {
    explicit Watching(Watch watch) : watch(std::move(watch)) {}
    Watch watch;
    bool comparing = false;  // a comparison is out
    // While paused nothing is scanned; the wall-clock time the pause ends
    // (Clock::wallMilliseconds), the one the tray shows.
    std::optional<std::int64_t> pausedUntil;
};

// The alert's report is shown; nothing is scanned until the next activation.
struct Alerted {
    Watch watch;
};

// The alert is shown while the folders that events tell of settle: their
// events still scan them, and what is found is added to the report. The
// other slots are not scanned. Ends in Alerted.
struct Settling {
    Settling(Watching scanning, AlertSettling alert)
        : scanning(std::move(scanning)), alert(std::move(alert)) {}
    Watching scanning;  // never paused
    AlertSettling alert;
};

// The settings are being saved before a new watch; the cycle goes back to
// where it was when they cannot be.
struct SavingSettings {
    Watch next;
    std::variant<Idle, Watching, Alerted> before;
};

// The new watch's baseline is being taken.
struct TakingBaseline {
    TakingBaseline(Watch watch, std::int64_t started, bool sinceAlert)
        : watch(std::move(watch)), started(started), sinceAlert(sinceAlert) {}
    Watch watch;
    std::int64_t started = 0;
    bool sinceAlert = false;  // compare with the alert's scan once taken
    bool assembling = false;  // the scans are in; being put together
};

}  // namespace phase

using WatchPhase = std::variant<phase::Idle, phase::SavingSettings, phase::TakingBaseline,
                                phase::Watching, phase::Alerted, phase::Settling>;

}  // namespace vestrel
