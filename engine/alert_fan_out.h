#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/alert_listener.h"

namespace vestrel {

// Hands each alert to every listener, in the order given. The listeners live
// longer than the fan-out.
class AlertFanOut final : public AlertListener {
  public:
    explicit AlertFanOut(std::vector<AlertListener*> listeners);

    void alertRaised(const std::vector<std::string>& folders,
                     std::shared_ptr<const ChangeRecords> records) override;

  private:
    std::vector<AlertListener*> listeners_;
};

}  // namespace vestrel
