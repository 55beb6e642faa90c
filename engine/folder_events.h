#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/name_patterns.h"

namespace vestrel {

// One change the kernel told of in a watched directory.
struct FolderEvent {
    enum class Kind {
        created,
        deleted,
        movedFrom,  // the entry left under this name; its movedTo has the same cookie
        movedTo,
        changed,     // its content was written
        attributes,  // its times, mode or owner
        overflow,    // the kernel's queue overflowed: events were lost
        folderGone,  // the directory itself was deleted, moved or unmounted
    };
    int slot = 0;
    Kind kind = Kind::changed;
    // The entry's name in the directory; empty for overflow, folderGone and
    // a change to the directory itself.
    std::string name;
    std::uint32_t cookie = 0;  // ties the two halves of a rename; 0 otherwise

    // Only a read of the whole directory can tell what this changed.
    bool needsFullRead() const {
        return kind == Kind::overflow || kind == Kind::folderGone || name.empty();
    }
};

// Tells the watch when the direct entries of a watched directory may have
// changed, and which, where the kernel can say so (a local file system). Only
// a hint: the scan that follows decides what changed. The default
// implementation is InotifyFolderEvents (platform/).
class FolderEvents {
  public:
    virtual ~FolderEvents() = default;
    // Called from any thread, as often as changes come; may still come a
    // little after unwatchAll.
    using Changed = std::function<void(const FolderEvent& event)>;
    // Starts watching directory (as the slot names it) for the slot, in place
    // of any watch the slot had; returns at once, never waiting on the file
    // system. Events for names that ignore matches are dropped as they are
    // read. Where no watch can be had (a network or FUSE file system, the
    // watch limit, a permission) the slot is left to polling, and the
    // implementation says why in one line on stderr.
    virtual void watch(int slot, const std::string& directory, Changed changed,
                       std::shared_ptr<const NamePatterns> ignore = nullptr) = 0;
    // Ends every watch.
    virtual void unwatchAll() = 0;
    // Whether the slot's folder has a watch now, so that its changes are
    // told as they happen rather than found by polling.
    virtual bool tellsChanges(int /*slot*/) const { return false; }
};

// For a watch without events (tests, and where nothing is wanted).
class NoFolderEvents final : public FolderEvents {
  public:
    void watch(int, const std::string&, Changed,
               std::shared_ptr<const NamePatterns> = nullptr) override {}
    void unwatchAll() override {}
};

}  // namespace vestrel
