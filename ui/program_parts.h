#pragma once

#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

#include "engine/alert_fan_out.h"
#include "engine/settings_location.h"
#include "platform/thread_work_port.h"
#include "platform/watch_services.h"
#include "ui/desktop/desktop_notifications.h"
#include "ui/desktop/dialogs.h"
#include "ui/history/history_log.h"
#include "ui/history/history_window.h"
#include "ui/main_window.h"
#include "ui/push/push_delivery.h"

class InstanceChannel;
class TerminationSignals;

// Everything the running program is made of, owned here. Members go in the
// reverse order of their list: the History window and the main window (and
// with it the watcher) first, then the alert listeners (the push's thread
// ends without waiting for the network), the notifications,
// and last the engine's services. A thread that may outlive them all holds
// its own share of what it uses.
class ProgramParts {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    ProgramParts(std::shared_ptr<vestrel::ThreadWorkPort> work,
                 TerminationSignals& terminationSignals);
    ProgramParts(const ProgramParts&) = delete;
    ProgramParts& operator=(const ProgramParts&) = delete;

    // Shows the window (or, with --watch, starts watching in the tray), then
    // runs the event loop until Exit or a termination signal; the status.
    int run(bool watch, InstanceChannel& channel);
    // Ends an alert still settling, then writes what an alert queued (its
    // record, its report to the command's input, its push into the outbox)
    // by the deadline set when the end began.
    void finishAlerts();
    Deadline ending() const { return ending_.value_or(inExitTime()); }

  private:
    static Deadline inExitTime();
    void showHistory();

    const vestrel::SettingsLocation settings_;
    vestrel::WatchServices services_;
    DesktopNotifications notifications_;
    QtDialogs dialogs_;
    HistoryLog history_;
    PushDelivery push_;
    vestrel::AlertFanOut alertListeners_;
    MainWindow window_;
    // One History window at a time, owned by the main window (its parent).
    QPointer<HistoryWindow> historyWindow_;
    // Set once the end has begun, which may be before the event loop runs
    // (a signal while start() shows a box).
    std::optional<Deadline> ending_;
};
