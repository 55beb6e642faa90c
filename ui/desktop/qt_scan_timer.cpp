#include "ui/desktop/qt_scan_timer.h"

QtScanTimer::QtScanTimer(std::function<void()> onTick) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTick));
}

void QtScanTimer::setInterval(int milliseconds) {
    if (milliseconds == interval_) return;  // a running count goes on undisturbed
    interval_ = milliseconds;
    if (enabled_) restart();
}

void QtScanTimer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled)
        restart();
    else
        timer_.stop();
}

// QTimer treats 0 as "as often as possible"; here it means no ticks.
void QtScanTimer::restart() {
    if (interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}
