#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vestrel {

// How many report lines an alert hands on to the desktop notification; the
// rest are only counted.
inline constexpr std::size_t kAlertLinesShown = 5;

// A watched directory that the baseline scan could not read, and the
// system's reason ("No such file or directory").
struct UnreadableFolder {
    std::string directory;
    std::string reason;
};

// Notifications in the desktop's notification area, beside the window and
// the sound. Both calls return at once; without a notification server
// nothing happens and nothing is shown in their place.
class DesktopNotifier {
  public:
    virtual ~DesktopNotifier() = default;
    // The alert fired with changeCount report lines, the first of which
    // (at most kAlertLinesShown) are firstLines. Replaces the previous
    // alert's notification.
    virtual void alertRaised(std::size_t changeCount,
                             const std::vector<std::string>& firstLines) = 0;
    // The alert was answered (Reactivate): its notification, if still
    // shown, is closed.
    virtual void alertDismissed() {}
    // A watch began over folderCount directories; unreadable lists those
    // that cannot be read right now.
    virtual void watchStarted(int folderCount, const std::vector<UnreadableFolder>& unreadable) = 0;
};

}  // namespace vestrel
