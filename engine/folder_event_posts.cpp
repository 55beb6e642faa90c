/*
 * Gathers events per slot under one mutex and posts a task only when the slot has none waiting;
 * that task takes the gathered entries and hands them to the handler.
 */
#include "engine/folder_event_posts.h"

#include <utility>

namespace vestrel {

FolderEventPosts::FolderEventPosts(std::shared_ptr<Inbox> inbox, Handler onUiThread)
    : inbox_(std::move(inbox)), onUiThread_(std::move(onUiThread)) {}

void FolderEventPosts::tell(const FolderEvent& event) {
    const int slot = event.slot;
    if (slot < 0 || slot >= kSlotCount) return;
    {
        std::lock_guard lock(mutex_);
        pending_[slot].add(event);
        if (waiting_[slot]) return;
        waiting_[slot] = true;
    }
    // Posted and later run with mutex_ released, so neither the inbox nor the handler is entered
    // under it.
    inbox_->post([self = shared_from_this(), slot] {
        PendingEntries entries;
        {
            std::lock_guard lock(self->mutex_);
            std::swap(entries, self->pending_[slot]);
            self->waiting_[slot] = false;
        }
        self->onUiThread_(slot, std::move(entries));
    });
}

FolderEvents::Changed FolderEventPosts::changed() {
    return [self = shared_from_this()](const FolderEvent& event) { self->tell(event); };
}

}  // namespace vestrel
