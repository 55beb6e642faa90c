#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/change_records.h"

namespace vestrel {

// After the alert, the folders that events tell of are still watched until
// they have all been quiet this long...
inline constexpr std::int64_t kSettleQuietMilliseconds = 2'000;
// ...and this long after the alert at most.
inline constexpr std::int64_t kSettleMostMilliseconds = 30'000;

// An alert whose report is still growing while the copy that raised it goes
// on: what has been shown (a line is told once, however often a later scan
// finds it again), and when the settling ends.
class AlertSettling {
  public:
    // folders: the watch's slot texts that are not blank; shown: the alert's
    // report.
    AlertSettling(std::vector<std::string> folders, std::shared_ptr<const ChangeRecords> shown,
                  std::int64_t alertedAt);

    // An event from a watched folder: the quiet starts again.
    void eventCame(std::int64_t now) { lastEvent_ = now; }
    // When it ends unless another event comes first.
    std::int64_t endsAt() const;
    // The end of the longest settling, when it ends even with a scan still out.
    std::int64_t latestEnd() const { return alertedAt_ + kSettleMostMilliseconds; }
    bool overdue(std::int64_t now) const { return now >= latestEnd(); }

    // The records of `found` not shown yet (by slot and report line), in
    // their order; from now on they count as shown. Null when there are none.
    std::shared_ptr<const ChangeRecords> added(const ChangeRecords& found);
    // Every record shown, the alert's first.
    std::shared_ptr<const ChangeRecords> collected() const;
    std::size_t count() const { return count_; }
    // The first report lines shown, at most `most` of them.
    std::vector<std::string> firstLines(std::size_t most) const;
    const std::vector<std::string>& folders() const { return folders_; }

  private:
    static std::string keyOf(const ChangeRecord& record);

    std::vector<std::string> folders_;
    std::vector<std::shared_ptr<const ChangeRecords>> shown_;
    std::size_t count_ = 0;
    // Made at the first comparison after the alert: most alerts never need it.
    std::unordered_set<std::string> keys_;
    std::int64_t alertedAt_;
    std::int64_t lastEvent_;
};

}  // namespace vestrel
