#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/change_report.h"
#include "engine/report_lines.h"

namespace vestrel {

// Everything the monitoring engine does to the main window and its controls.
// The shell implements it with real widgets; tests record the calls.
// Slots are numbered 1 to 5.
class WatcherWindow : public ChangeReport {
  public:
    // Text of a watched directory slot, exactly as typed.
    virtual std::string slotText(int slot) const = 0;
    virtual void setSlotText(int slot, const std::string& text) = 0;
    // Text of the sound-file field.
    virtual std::string wavText() const = 0;
    virtual void setWavText(const std::string& text) = 0;
    // The interval field's text exactly as it shows it (blanks included).
    virtual std::string intervalText() const = 0;
    // The interval field takes and shows the value, in or out of 5..600.
    virtual void setIntervalValue(std::int32_t seconds) = 0;
    // The names the watch leaves out, as typed (patterns separated by ';').
    virtual std::string ignoreText() const = 0;
    virtual void setIgnoreText(const std::string& text) = 0;
    // The hidden auto-start check box.
    virtual bool autoStartChecked() const = 0;
    virtual void setAutoStartChecked(bool checked) = 0;

    // Change report memo: clear it; add() (from ChangeReport) appends a line.
    virtual void clearReport() = 0;
    // Appends many lines at once; a window may put them on screen bit by bit,
    // as long as they end up in this order after the lines before.
    virtual void addReportLines(std::shared_ptr<const ReportLines> lines) {
        for (std::size_t i = 0; i < lines->count(); ++i) add(std::string(lines->line(i)));
    }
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
    // The watch was paused, or goes on again (also when the pause runs out).
    virtual void showPaused(bool /*paused*/) {}
    // The alert's report panel comes over the controls, holding the report
    // of changeCount lines; where it goes is the window's business.
    virtual void presentAlert(std::size_t changeCount) = 0;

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
