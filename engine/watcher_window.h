#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/change_records.h"
#include "engine/settings.h"

namespace vestrel {

// Everything the monitoring engine does to the main window and its controls.
// The shell implements it with real widgets; tests record the calls.
class WatcherWindow {
  public:
    virtual ~WatcherWindow() = default;

    // The settings go into the window's fields.
    virtual void showSettings(const Settings& settings) = 0;
    // The settings as the fields show them now: the texts as typed, the
    // interval as its field shows it (blanks included, valid or not). A field
    // the user has not edited gives back exactly what it was given, even a
    // name it could show only approximately; what has no field (the alert
    // command) comes back as it was given.
    virtual Settings shownSettings() const = 0;

    // Change report memo: empties it.
    virtual void clearReport() = 0;
    // Appends the records' report lines (report_text.h); a window may put
    // them on screen bit by bit, as long as they end up in this order after
    // the lines before.
    virtual void addReportLines(std::shared_ptr<const ChangeRecords> records) = 0;
    // How far the baseline has got, while it takes a while; empty: nothing to show.
    virtual void showScanProgress(const std::string& text) = 0;

    virtual void setTrayActive(bool active) = 0;  // shown once however often
    virtual void hideWindow() = 0;                // or minimise, when there is no tray
    virtual void setStayOnTop(bool on) = 0;
    virtual void setNormalState() = 0;  // neither minimised nor maximised
    virtual void showInFront() = 0;     // visible and brought to the front
    // Flags the window in the taskbar until it is next activated, for
    // desktops that do not honour stay-on-top.
    virtual void requestAttention() = 0;
    virtual void setActivateCaption(const std::string& caption) = 0;
    // The watch is paused until that wall-clock time (Clock::wallMilliseconds),
    // or not paused (any more): it went on again, its time ran out, or the
    // watch itself ended.
    virtual void showPause(std::optional<std::int64_t> /*untilWallMilliseconds*/) {}
    // The alert's report panel comes over the controls, holding the report
    // of changeCount lines; where it goes is the window's business.
    virtual void presentAlert(std::size_t changeCount) = 0;
    // Lines were added to the shown alert's report: a screen reader is told
    // without being interrupted, and nothing is raised or takes the focus.
    virtual void tellAddedLines(std::size_t /*added*/) {}

    // A plain notice: no icon, one OK button, the application's title as caption.
    virtual void showMessage(const std::string& text) = 0;
    // The program's error box for a failure that came from a scan in the
    // background: the text and a full stop, the stop icon.
    virtual void showError(const std::string& text) = 0;
    // The interval field's own error box (caption "Error", error icon); the
    // focus then goes back into the field.
    virtual void showIntervalError(const std::string& text) = 0;
};

}  // namespace vestrel
