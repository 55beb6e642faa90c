#include "engine/folder_event_posts.h"

#include <utility>

namespace vestrel {

FolderEventPosts::FolderEventPosts(std::shared_ptr<Inbox> inbox, Handler onUiThread)
    : inbox_(std::move(inbox)), onUiThread_(std::move(onUiThread)) {}

void FolderEventPosts::tell(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    if (waiting_[slot].exchange(true, std::memory_order_acq_rel)) return;
    inbox_->post([self = shared_from_this(), slot] {
        self->waiting_[slot].store(false, std::memory_order_release);
        self->onUiThread_(slot);
    });
}

FolderEvents::Changed FolderEventPosts::changed() {
    return [self = shared_from_this()](int slot) { self->tell(slot); };
}

}  // namespace vestrel
