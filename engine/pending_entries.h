#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "engine/folder_events.h"

namespace vestrel {

// What a slot's events have asked to be looked at since it last looked: the
// entries they named, or the whole directory. The names are bounded: past
// kMaxNames the whole directory is read instead, which then costs no more.
class PendingEntries {
  public:
    static constexpr std::size_t kMaxNames = 4096;

    static PendingEntries wholeFolder();

    void add(const FolderEvent& event);
    void add(PendingEntries other);
    void clear();

    bool empty() const { return !whole_ && names_.empty(); }
    bool whole() const { return whole_; }
    // Sorted, each once; empty when the whole directory is wanted.
    const std::set<std::string>& names() const { return names_; }

  private:
    void addName(std::string name);
    void becomeWhole();

    std::set<std::string> names_;
    bool whole_ = false;
};

}  // namespace vestrel
