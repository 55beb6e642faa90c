#include "engine/slot_comparison.h"

#include <exception>

#include "engine/change_report.h"
#include "engine/snapshot_diff.h"

namespace vestrel {

namespace {

struct LineCollector : ChangeReport {
    std::vector<std::string>& lines;
    explicit LineCollector(std::vector<std::string>& into) : lines(into) {}
    void add(const std::string& line) override { lines.push_back(line); }
};

}  // namespace

SlotLines SlotLines::all(std::shared_ptr<const Snapshot> snapshot) {
    const std::size_t count = snapshot ? snapshot->count() : 0;
    return {std::move(snapshot), {0, count}};
}

Assembled assemble(const SlotParts& parts) {
    Assembled result{std::make_shared<Snapshot>(), {}};
    for (std::size_t slot = 0; slot < parts.size(); ++slot) {
        const SlotLines& part = parts[slot];
        result.ranges[slot].begin = result.snapshot->count();
        if (part.source) result.snapshot->addFrom(*part.source, part.range.begin, part.range.end);
        result.ranges[slot].end = result.snapshot->count();
    }
    return result;
}

Comparison compareParts(const Snapshot& earlier, const SlotParts& parts,
                        std::vector<std::string> notes) {
    Comparison result;
    try {
        result.later = assemble(parts);
        result.lines = std::move(notes);
        LineCollector collector(result.lines);
        areListBoxesDifferent(earlier, *result.later.snapshot, collector);
    } catch (const std::exception& error) {
        result.error = error.what();
        result.lines.clear();
    }
    return result;
}

}  // namespace vestrel
