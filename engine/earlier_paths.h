#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/slot_comparison.h"

namespace vestrel {

// The lines an earlier snapshot holds for a folder, met again by a new scan
// of it, so that the scan can share their path bytes instead of holding a
// second copy. A listing repeats its order for the names that stayed, so each
// path is looked for just after the last one found, a few lines on at most
// (past names deleted meanwhile); a new name is simply not found.
class EarlierPaths {
  public:
    static constexpr std::size_t kLookAhead = 8;

    explicit EarlierPaths(const SlotLines& earlier);
    // The earlier line (in its snapshot's order of adding) whose path is
    // exactly `path`, when it stands where the listing leads one to look.
    std::optional<std::size_t> find(std::string_view path);
    // The same, found again by where the bytes lie: the earlier line whose
    // path, from `offset` on, starts at `bytes`. Asked in the same order as
    // find() was, it answers as find() did.
    std::optional<std::size_t> findStored(const char* bytes, std::size_t offset);

  private:
    const Snapshot* snapshot_;
    std::size_t next_;
    std::size_t end_;
};

}  // namespace vestrel
