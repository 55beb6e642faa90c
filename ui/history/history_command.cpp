#include "ui/history/history_command.h"

#include "ui/history/history_export.h"
#include "ui/history/history_reader.h"

CommandLineAnswer answerHistory(vestrel::WorkPort& port, const QString& historyPath, bool json) {
    const HistoryReading reading = readHistoryWithin(port, historyPath);
    CommandLineAnswer answer;
    if (json)
        answer.standardOutput = QString::fromUtf8(historyJsonLines(reading.records));
    else
        answer.standardOutput = historyText(reading.records);
    // A path in the message stays on its line, as on every line of standard error.
    const QString note = reading.note(historyPath);
    // A history that could not be read at all is a failure, not an empty one.
    if (!reading.unreadable.isEmpty() || reading.outOfTime) answer.exitStatus = 1;
    if (!note.isEmpty())
        answer.standardError = escapedLine(QStringLiteral("vestrel: %1").arg(note)) + u'\n';
    else if (reading.records.isEmpty())
        answer.standardError =
            escapedLine(QStringLiteral("vestrel: no alert in %1 yet").arg(historyPath)) + u'\n';
    return answer;
}
