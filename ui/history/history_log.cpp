/*
 * Hands each alert to a worker, which formats it as a JSON line and appends it to the history
 * file. alertRaised gathers the data and queues a task, and the static write does the disk work
 * there. Tasks share a Target and never touch the log object itself; note takes the same path, and
 * finish waits for the queue.
 */
#include "ui/history/history_log.h"

#include <utility>

#include "engine/queued_tasks.h"
#include "platform/standard_error.h"
#include "ui/history/history_file.h"
#include "ui/history/history_record.h"

namespace {

void toStandardError(const std::string& line) {
    vestrel::sayOnStandardError(line);
}

}  // namespace

// The null worker and empty functions passed here are filled in by the constructor below.
HistoryLog::HistoryLog(QString path, std::shared_ptr<vestrel::WorkPort> port)
    : HistoryLog(std::move(path), std::move(port), Options{nullptr, kHistoryRotateAt, {}, {}}) {}

HistoryLog::HistoryLog(QString path, std::shared_ptr<vestrel::WorkPort> port, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
    if (!options_.now) options_.now = [] { return QDateTime::currentDateTime(); };
    if (!options_.complain) options_.complain = toStandardError;
    // The port is used only in this case. A worker given by the caller is not owned and must stay
    // alive as long as the log uses it.
    if (!options_.worker) {
        ownWorker_ = std::make_unique<vestrel::SerialQueue>(
            std::move(port), vestrel::SerialQueue::Runs::onOwnThread);
        options_.worker = ownWorker_.get();
    }
    // Writes read the path, bound and function without a lock, so these must not change once a
    // task is queued; the two flags that do change are atomic.
    target_ = std::make_shared<Target>();
    target_->path = path_;
    target_->rotateAt = options_.rotateAt;
    target_->complain = options_.complain;
}

// The folders are copied and the lines shared, because the task may run after the caller's
// reference is gone.
void HistoryLog::alertRaised(const std::vector<std::string>& folders,
                             std::shared_ptr<const vestrel::ChangeRecords> lines) {
    // The moment of the alert, not of the write.
    options_.worker->run([target = target_, time = options_.now(), folders,
                          lines = std::move(lines)] { write(*target, time, folders, *lines); });
}

void HistoryLog::note(const std::string& line) {
    auto records = std::make_shared<vestrel::ChangeRecords>();
    records->add({0, vestrel::ReportLineKind::notice, line, {}, std::nullopt, std::nullopt});
    alertRaised({}, std::move(records));
}

bool HistoryLog::finish(std::chrono::steady_clock::time_point deadline) {
    return vestrel::waitForQueuedTasks(*options_.worker, deadline);
}

void HistoryLog::write(Target& target, const QDateTime& time,
                       const std::vector<std::string>& folders,
                       const vestrel::ChangeRecords& lines) {
    const QByteArray line = historyJsonLine(makeHistoryRecord(time, folders, lines));
    const HistoryAppend done = appendHistoryLine(target.path, line, target.rotateAt);
    // exchange returns the previous value, so each kind of message is told once per log. It must
    // stay behind the test for a failure, or a successful write would use up the one message. Both
    // may come from one append.
    if (!done.rotationFailure.isEmpty() && !target.rotationTold.exchange(true))
        target.complain("vestrel: the history of alerts " + target.path.toStdString() +
                        " is full: " + done.rotationFailure.toStdString());
    if (!done.failure.isEmpty() && !target.complained.exchange(true))
        target.complain("vestrel: cannot write the history of alerts to " +
                        target.path.toStdString() + ": " + done.failure.toStdString());
}
