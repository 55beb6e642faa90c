#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/desktop_notifier.h"

// What a desktop notification says. The summary is plain text; the body is
// markup when the server reads markup (so names are escaped then) and plain
// text otherwise, as the notification protocol has it.
struct NotificationText {
    QString summary;
    QString body;
};

// "Vestrel: N changes" over the first report lines, then "… and M more"
// for the lines left out.
NotificationText alertNotificationText(std::size_t changeCount,
                                       const std::vector<std::string>& firstLines, bool markup);

// "Vestrel: N changes": the alert's notification summary, and what the main
// window announces to a screen reader at the alert.
QString alertSummary(std::size_t changeCount);

// "N more changes": what the main window tells a screen reader, without
// interrupting it, when lines are added to the alert's report.
QString moreChangesText(std::size_t added);

// "Vestrel is watching N folders" over one "Cannot read <folder>: <reason>"
// line for each folder that cannot be read.
NotificationText watchNotificationText(int folderCount,
                                       const std::vector<vestrel::UnreadableFolder>& unreadable,
                                       bool markup);
