#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/change_records.h"

namespace vestrel {

// Whatever else hears of each alert besides the window, the sound and the
// notification: the history, the alert command.
class AlertListener {
  public:
    virtual ~AlertListener() = default;
    // On the user-interface thread; returns at once. folders: the watch's
    // slot texts that are not blank, slot 1 first; records: the whole report.
    virtual void alertRaised(const std::vector<std::string>& folders,
                             std::shared_ptr<const ChangeRecords> records) = 0;
};

// Nobody else listening.
class NoAlertListener final : public AlertListener {
  public:
    void alertRaised(const std::vector<std::string>&,
                     std::shared_ptr<const ChangeRecords>) override {}
};

}  // namespace vestrel
