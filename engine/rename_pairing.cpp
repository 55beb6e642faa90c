/*
 * Turns went-and-came pairs among a comparison's records into rename lines. A first pass counts
 * candidates and leaves early when there is nothing to do; a second copies each candidate into a
 * Half, and pairUnique matches the two lists by sorting and merging them. Its results come back in
 * partnerOf and taken, both indexed by a record's place after from. The last loop builds a new
 * list from them, which replaces the records at the end.
 */
#include "engine/rename_pairing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

namespace vestrel {

namespace {

// Marks a record whose gone half has no partner; no real index may reach it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// One entry that went or came, by what makes it the same file.
struct Half {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modified;
    EntryType type;
    std::uint8_t slot;
    std::uint32_t record;  // its index among the records looked at
    bool paired = false;

    // Ties references into this Half, so the key must not outlive it. The slot stays out, since
    // the second pass matches across slots.
    auto key() const { return std::tie(device, inode, type, size, modified); }
};

bool known(const std::optional<EntryState>& state) {
    return state && state->identity.inode != 0;
}

// A path whose entry is another file than before (a device of 0 is not
// known, as the comparison takes it).
bool identityChanged(const ChangeRecord& record) {
    // Both sides are known past this check, which is what lets pairRenames dereference before and
    // after wherever this returns true.
    if (record.kind != ReportLineKind::modified || !known(record.before) || !known(record.after))
        return false;
    const std::uint64_t device = record.before->device;
    const std::uint64_t later = record.after->device;
    return record.before->identity.inode != record.after->identity.inode ||
           (device != later && device != 0 && later != 0);
}

bool stateChanged(const EntryState& before, const EntryState& after) {
    return before.stamp != after.stamp || before.size != after.size ||
           before.modifiedNanoseconds != after.modifiedNanoseconds;
}

bool goes(const ChangeRecord& record) {
    return (record.kind == ReportLineKind::deleted && known(record.before)) ||
           identityChanged(record);
}

bool comes(const ChangeRecord& record) {
    return (record.kind == ReportLineKind::added && known(record.after)) || identityChanged(record);
}

Half halfOf(const EntryState& state, int slot, std::size_t record) {
    return {state.device,
            state.identity.inode,
            state.size,
            state.modifiedNanoseconds,
            state.identity.type,
            static_cast<std::uint8_t>(slot),
            static_cast<std::uint32_t>(record)};
}

// Pairs the halves of every group (by `less`) that holds exactly one
// unpaired half on either side.
template <typename Less>
void pairUnique(std::vector<Half>& gone, std::vector<Half>& came, Less less,
                std::vector<std::uint32_t>& partnerOf, std::vector<bool>& taken) {
    // Collects pointers into the vectors, so these must not grow or be reordered while pairUnique
    // runs; the sorting below moves the pointers, not the halves.
    auto unpaired = [](std::vector<Half>& halves) {
        std::vector<Half*> left;
        for (Half& half : halves)
            if (!half.paired) left.push_back(&half);
        return left;
    };
    std::vector<Half*> went = unpaired(gone);
    std::vector<Half*> arrived = unpaired(came);
    auto byLess = [&](const Half* a, const Half* b) { return less(*a, *b); };
    std::sort(went.begin(), went.end(), byLess);
    std::sort(arrived.begin(), arrived.end(), byLess);
    std::size_t i = 0;
    std::size_t j = 0;
    // Merges the two sorted lists: the side with the smaller key steps on, because the other
    // side's remaining keys are all larger and hold no match for it.
    while (i < went.size() && j < arrived.size()) {
        if (less(*went[i], *arrived[j])) {
            ++i;
        } else if (less(*arrived[j], *went[i])) {
            ++j;
        } else {
            std::size_t iEnd = i + 1;
            std::size_t jEnd = j + 1;
            while (iEnd < went.size() && !less(*went[i], *went[iEnd])) ++iEnd;
            while (jEnd < arrived.size() && !less(*arrived[j], *arrived[jEnd])) ++jEnd;
            // Two gone hard links of one inode and one entry that came form a 2 to 1 group:
            // nothing pairs, since either could be the source.
            if (iEnd - i == 1 && jEnd - j == 1) {
                went[i]->paired = arrived[j]->paired = true;
                partnerOf[went[i]->record] = arrived[j]->record;
                taken[arrived[j]->record] = true;
            }
            i = iEnd;
            j = jEnd;
        }
    }
}

}  // namespace

void pairRenames(ChangeRecords& records, std::size_t from) {
    std::size_t going = 0;
    std::size_t coming = 0;
    std::size_t quiet = 0;  // identity changes with nothing else changed
    for (std::size_t i = from; i < records.count(); ++i) {
        const ChangeRecord record = records.at(i);
        // An identity change counts on both sides: with inode 5 before and 9 after, its path lost
        // one entry and gained another.
        going += goes(record) ? 1 : 0;
        coming += comes(record) ? 1 : 0;
        if (identityChanged(record) && !stateChanged(*record.before, *record.after)) ++quiet;
    }
    if ((going == 0 || coming == 0) && quiet == 0) return;

    const std::size_t count = records.count() - from;
    std::vector<std::uint32_t> partnerOf(count, kNone);  // a gone half's came half
    std::vector<bool> taken(count, false);               // whose came half is paired
    if (going != 0 && coming != 0) {
        std::vector<Half> gone;
        std::vector<Half> came;
        gone.reserve(going);
        came.reserve(coming);
        for (std::size_t i = 0; i < count; ++i) {
            const ChangeRecord record = records.at(from + i);
            if (goes(record)) gone.push_back(halfOf(*record.before, record.slot, i));
            // A record in both lists cannot pair with itself, because its two halves differ in
            // inode or device and both are in the key.
            if (comes(record)) came.push_back(halfOf(*record.after, record.slot, i));
        }
        // Within a slot first, so that one folder watched in two slots still
        // pairs its renames; then across slots.
        pairUnique(
            gone, came,
            [](const Half& a, const Half& b) {
                return std::tuple_cat(a.key(), std::tie(a.slot)) <
                       std::tuple_cat(b.key(), std::tie(b.slot));
            },
            partnerOf, taken);
        pairUnique(
            gone, came, [](const Half& a, const Half& b) { return a.key() < b.key(); }, partnerOf,
            taken);
    }
    const bool anyPaired = std::any_of(partnerOf.begin(), partnerOf.end(),
                                       [](std::uint32_t partner) { return partner != kNone; });
    if (!anyPaired && quiet == 0) return;

    ChangeRecords told;
    told.reserve(records.count(), 2 * records.count());
    for (std::size_t i = 0; i < from; ++i) told.add(records.at(i));
    for (std::size_t i = 0; i < count; ++i) {
        ChangeRecord record = records.at(from + i);
        const bool changedIdentity = identityChanged(record);
        // The partner's line already carries this path as its new one.
        if (record.kind == ReportLineKind::added && taken[i]) continue;
        if (partnerOf[i] != kNone) {
            // partnerOf holds places in the unchanged records, which is why the result goes to a
            // list of its own.
            const ChangeRecord partner = records.at(from + partnerOf[i]);
            told.add({record.slot,
                      partner.slot == record.slot ? ReportLineKind::renamed : ReportLineKind::moved,
                      record.path,
                      {},
                      record.before,
                      partner.after,
                      partner.path});
            // The path's new entry has no partner of its own, so it needs a line beside the
            // rename. In a swap of a and b (inodes 1 and 2) both came halves are taken, and two
            // Renamed lines are all that is told.
            if (changedIdentity && !taken[i])
                told.add({record.slot,
                          ReportLineKind::added,
                          record.path,
                          {},
                          std::nullopt,
                          record.after});
            continue;
        }
        if (changedIdentity) {
            // The new entry is told by its partner's line; what is left here is the old entry,
            // gone without a partner.
            if (taken[i]) {
                record.kind = ReportLineKind::deleted;
                record.after.reset();
            } else if (!stateChanged(*record.before, *record.after)) {
                continue;
            }
        }
        told.add(record);
    }
    records = std::move(told);
}

}  // namespace vestrel
