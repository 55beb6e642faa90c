#pragma once

#include <QFuture>
#include <QString>
#include <chrono>

#include "engine/work_port.h"
#include "ui/history/history_file.h"

// How long the History window and --history wait for the history file.
constexpr std::chrono::milliseconds kHistoryReadBound{5000};

// Reads the history on a thread of its own from the port, which owns everything it uses:
// one stuck in the kernel on a share that stopped answering holds nothing
// else up. When no thread can be started the future is finished at once,
// with the reason as its note.
QFuture<HistoryReading> readHistoryInBackground(vestrel::WorkPort& port, const QString& path);

// The same, waited for at most `bound`; a reading out of time says so.
HistoryReading readHistoryWithin(vestrel::WorkPort& port, const QString& path,
                                 std::chrono::milliseconds bound = kHistoryReadBound);

// What a reading that did not end in time shows.
HistoryReading historyOutOfTime();
