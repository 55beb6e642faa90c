/*
 * Gathers entry names until an event needs a full read or too many names are held. From then on
 * whole_ is set, names_ stays empty and further names are dropped until clear.
 */
#include "engine/pending_entries.h"

#include <utility>

namespace vestrel {

PendingEntries PendingEntries::wholeFolder() {
    PendingEntries entries;
    entries.becomeWhole();
    return entries;
}

void PendingEntries::add(const FolderEvent& event) {
    if (event.needsFullRead())
        becomeWhole();
    else
        addName(event.name);
}

void PendingEntries::add(PendingEntries other) {
    if (other.whole_) return becomeWhole();
    // The iterator steps on before extract takes its node out of the set.
    for (auto node = other.names_.begin(); node != other.names_.end() && !whole_;)
        addName(std::move(other.names_.extract(node++).value()));
}

void PendingEntries::clear() {
    names_.clear();
    whole_ = false;
}

void PendingEntries::addName(std::string name) {
    if (whole_) return;
    names_.insert(std::move(name));
    // Counted after the insert, so a repeated name never tips a full set over.
    if (names_.size() > kMaxNames) becomeWhole();
}

void PendingEntries::becomeWhole() {
    whole_ = true;
    names_.clear();
}

}  // namespace vestrel
