#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/push_outbox.h"

namespace vestrel {

// The outbox as a folder of files, each open to its owner only.
class PosixOutboxFiles final : public OutboxFiles {
  public:
    explicit PosixOutboxFiles(std::string folder);

    std::vector<std::string> names() override;
    std::optional<std::string> read(const std::string& name) override;
    std::string create(const std::string& name, std::string_view content) override;
    void remove(const std::string& name) override;
    void setAside(const std::string& name) override;
    std::string pathOf(const std::string& name) const override;

  private:
    std::string folder_;
};

}  // namespace vestrel
