#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/alert_listener.h"
#include "engine/executor.h"
#include "engine/serial_queue.h"
#include "engine/work_port.h"

// Writes every alert to the history file, away from the user-interface
// thread. A history that cannot be written costs the alert nothing: the first
// failure is told once, on standard error (or to `complain`).
class HistoryLog final : public vestrel::AlertListener {
  public:
    struct Options {
        // Null: a thread of the log's own, from the port.
        vestrel::Executor* worker = nullptr;
        qint64 rotateAt;
        std::function<QDateTime()> now;
        std::function<void(const std::string&)> complain;
    };

    HistoryLog(QString path, std::shared_ptr<vestrel::WorkPort> port);
    HistoryLog(QString path, std::shared_ptr<vestrel::WorkPort> port, Options options);

    const QString& path() const { return path_; }

    void alertRaised(const std::vector<std::string>& folders,
                     std::shared_ptr<const vestrel::ChangeRecords> lines) override;

    // A line of its own in the history (an alert's push given up): a record
    // with no folders and that one line. From any thread.
    void note(const std::string& line);

    // Waits until every record queued so far is written, or the deadline;
    // whether they all were.
    bool finish(std::chrono::steady_clock::time_point deadline);

  private:
    // What a write needs; shared with the writes still queued, which may
    // outlive the log.
    struct Target {
        QString path;
        qint64 rotateAt;
        std::function<void(const std::string&)> complain;
        std::atomic<bool> complained = false;
        std::atomic<bool> rotationTold = false;
    };
    static void write(Target& target, const QDateTime& time,
                      const std::vector<std::string>& folders, const vestrel::ChangeRecords& lines);

    QString path_;
    Options options_;
    std::shared_ptr<Target> target_;
    std::unique_ptr<vestrel::SerialQueue> ownWorker_;
};
