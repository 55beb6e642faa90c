#include "ui/history/history_command.h"

#include "ui/history/history_export.h"
#include "ui/history/history_reader.h"

CommandLineAnswer answerHistory(const QString& historyPath, bool json) {
    const HistoryReading reading = readHistoryWithin(historyPath);
    CommandLineAnswer answer;
    if (json)
        answer.standardOutput = QString::fromUtf8(historyJsonLines(reading.records));
    else
        answer.standardOutput = historyText(reading.records);
    const QString note = reading.note(historyPath);
    if (!note.isEmpty())
        answer.standardError = QStringLiteral("vestrel: %1\n").arg(note);
    else if (reading.records.isEmpty())
        answer.standardError = QStringLiteral("vestrel: no alert in %1 yet\n").arg(historyPath);
    return answer;
}
