/*
 * Runs readHistory on a thread from the port and offers the result either as a QFuture or through
 * a wait with a bound. The promise is shared with the thread, so it lives until the last side lets
 * go.
 */
#include "ui/history/history_reader.h"

#include <QPromise>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace {

// Nobody waits for a thread that may never come back.
bool startThread(vestrel::WorkPort& port, std::function<void()> task) {
    return port.startThread(std::move(task)).empty();
}

// The reason goes into `unreadable`, so note() reports it and answerHistory exits with status 1.
HistoryReading noThread(const QString& path) {
    HistoryReading reading;
    reading.unreadable = path + QStringLiteral(": no thread could be started to read it");
    return reading;
}

}  // namespace

HistoryReading historyOutOfTime() {
    HistoryReading reading;
    reading.outOfTime = true;
    return reading;
}

QFuture<HistoryReading> readHistoryInBackground(vestrel::WorkPort& port, const QString& path) {
    // std::function needs a callable that can be copied, and a promise cannot be; the shared
    // pointer can.
    auto promise = std::make_shared<QPromise<HistoryReading>>();
    QFuture<HistoryReading> future = promise->future();
    promise->start();
    if (!startThread(port, [promise, path] {
            promise->addResult(readHistory(path));
            promise->finish();
        })) {
        promise->addResult(noThread(path));
        promise->finish();
    }
    return future;
}

HistoryReading readHistoryWithin(vestrel::WorkPort& port, const QString& path,
                                 std::chrono::milliseconds bound) {
    auto promise = std::make_shared<std::promise<HistoryReading>>();
    std::future<HistoryReading> future = promise->get_future();
    if (!startThread(port, [promise, path] { promise->set_value(readHistory(path)); }))
        return noThread(path);
    // Giving up leaves the thread running. It later sets a value nobody reads, and dropping a
    // future that came from a promise does not block.
    if (future.wait_for(bound) != std::future_status::ready) return historyOutOfTime();
    return future.get();
}
