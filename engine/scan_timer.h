#pragma once

namespace vestrel {

// The periodic scan timer.
class ScanTimer {
  public:
    virtual ~ScanTimer() = default;
    // Period in milliseconds; setting the period it already has changes nothing.
    virtual void setInterval(int milliseconds) = 0;
    // true starts periodic ticks (the first one a full period later, restarting
    // the count); false stops them and no tick is delivered after it.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

}  // namespace vestrel
