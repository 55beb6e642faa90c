#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/folder_events.h"
#include "engine/inbox.h"
#include "engine/pending_entries.h"
#include "engine/slots.h"

namespace vestrel {

// Carries folder events to the user-interface thread with one task at most
// per slot waiting in its queue: a burst of events while that thread is busy
// costs one task, not one per event, and the names they carry gather in the
// slot's bounded PendingEntries. The slot's entries are taken as its task
// starts, before the handler runs, so an event that comes after that posts
// anew and none is lost.
class FolderEventPosts : public std::enable_shared_from_this<FolderEventPosts> {
  public:
    using Handler = std::function<void(int slot, PendingEntries entries)>;

    // onUiThread runs through the inbox, so not at all once it is closed.
    FolderEventPosts(std::shared_ptr<Inbox> inbox, Handler onUiThread);

    // From any thread; a slot outside 0 to kSlotCount - 1 is ignored.
    void tell(const FolderEvent& event);
    // For FolderEvents::watch: tells this, and keeps it alive as long as the
    // adapter keeps the callback.
    FolderEvents::Changed changed();

  private:
    const std::shared_ptr<Inbox> inbox_;
    const Handler onUiThread_;
    std::mutex mutex_;
    std::array<PendingEntries, kSlotCount> pending_;
    std::array<bool, kSlotCount> waiting_{};  // a task is in the queue
};

}  // namespace vestrel
