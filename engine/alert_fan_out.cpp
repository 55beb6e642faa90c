/*
 * Passes an alert to its listeners one after another on the calling thread; they share one report
 * instead of copying it.
 */
#include "engine/alert_fan_out.h"

#include <utility>

namespace vestrel {

AlertFanOut::AlertFanOut(std::vector<AlertListener*> listeners)
    : listeners_(std::move(listeners)) {}

void AlertFanOut::alertRaised(const std::vector<std::string>& folders,
                              std::shared_ptr<const ChangeRecords> records) {
    for (AlertListener* listener : listeners_) listener->alertRaised(folders, records);
}

}  // namespace vestrel
