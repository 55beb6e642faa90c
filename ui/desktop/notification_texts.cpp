/*
 * Builds the wording of desktop notifications and screen-reader announcements from counts and
 * engine data. Body text passes through displayLine() first and is escaped last, so the escaping
 * covers what is really shown; summaries are never escaped.
 */
#include "ui/desktop/notification_texts.h"

#include <QStringList>

#include "ui/common/display_text.h"

namespace {

// Bytes that are not UTF-8 and line breaks inside names show as in the
// report; markup characters are escaped where the server reads markup.
QString bodyLine(const QString& text, bool markup) {
    return markup ? text.toHtmlEscaped() : text;
}

QString counted(long long count, const char* one, const char* many) {
    // Only exactly 1 takes the singular: 0 gives "0 changes", 1 gives "1 change".
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

}  // namespace

NotificationText alertNotificationText(std::size_t changeCount,
                                       const std::vector<std::string>& firstLines, bool markup) {
    QStringList lines;
    for (const std::string& line : firstLines) lines << bodyLine(displayLine(line), markup);
    // The comparison also guards the unsigned subtraction, which would wrap if more lines than
    // changes were passed. With 12 changes and 5 lines the last line says "and 7 more".
    if (changeCount > firstLines.size())
        lines << QStringLiteral("\u2026 and %1 more").arg(changeCount - firstLines.size());
    return {alertSummary(changeCount), lines.join(u'\n')};
}

QString alertSummary(std::size_t changeCount) {
    return QStringLiteral("Vestrel: ") +
           counted(static_cast<long long>(changeCount), "change", "changes");
}

QString moreChangesText(std::size_t added) {
    return counted(static_cast<long long>(added), "more change", "more changes");
}

NotificationText watchNotificationText(int folderCount,
                                       const std::vector<vestrel::UnreadableFolder>& unreadable,
                                       bool markup) {
    QStringList lines;
    for (const vestrel::UnreadableFolder& folder : unreadable) {
        // The two-argument arg() fills both places in one pass, so a folder name that itself
        // contains "%2" is not taken for a placeholder.
        const QString line = QStringLiteral("Cannot read %1: %2")
                                 .arg(displayLine(folder.directory), displayLine(folder.reason));
        lines << bodyLine(line, markup);
    }
    return {QStringLiteral("Vestrel is watching ") + counted(folderCount, "folder", "folders"),
            lines.join(u'\n')};
}
