#pragma once

#include <QTimer>
#include <functional>

#include "engine/scan_timer.h"

// The scan timer over a QTimer: ticks arrive on the UI thread, a
// tick that falls due during a scan is delivered once after it, and a period
// of 0 gives no ticks at all.
class QtScanTimer : public vestrel::ScanTimer {
  public:
    explicit QtScanTimer(std::function<void()> onTick);

    void setInterval(int milliseconds) override;
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }

    int interval() const { return interval_; }
    // Whether ticks are actually coming.
    bool isTicking() const { return timer_.isActive(); }

  private:
    void restart();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
};
