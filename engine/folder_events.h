#pragma once

#include <functional>
#include <string>

namespace vestrel {

// Tells the watch when the direct entries of a watched directory may have
// changed, where the kernel can say so (a local file system). Only a hint:
// the scan that follows decides what changed. The default implementation is
// InotifyFolderEvents (platform/).
class FolderEvents {
  public:
    virtual ~FolderEvents() = default;
    // Called from any thread with the slot's index (0 to 4), as often as
    // changes come; may still come a little after unwatchAll.
    using Changed = std::function<void(int slot)>;
    // Starts watching directory (as the slot names it) for the slot, in place
    // of any watch the slot had; returns at once, never waiting on the file
    // system. Where no watch can be had (a network or FUSE file system, the
    // watch limit, a permission) the slot is left to polling, and the
    // implementation says why in one line on stderr.
    virtual void watch(int slot, const std::string& directory, Changed changed) = 0;
    // Ends every watch.
    virtual void unwatchAll() = 0;
};

// For a watch without events (tests, and where nothing is wanted).
class NoFolderEvents final : public FolderEvents {
  public:
    void watch(int, const std::string&, Changed) override {}
    void unwatchAll() override {}
};

}  // namespace vestrel
