#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/alert_listener.h"
#include "engine/file_system.h"

// Each alert's push to the PushUrl of the settings file (read at the alert,
// only from a file no one else may write, as the alert command is), through
// the outbox folder, on a thread of its own: nothing of it waits on the
// user-interface thread, and the program's end never waits for the network.
// Messages go to standard error; an alert given up goes to `note` as well.
class PushDelivery final : public QObject, public vestrel::AlertListener {
    Q_OBJECT
  public:
    struct Options {
        QString outboxFolder = {};
        // An alert given up, for the history.
        std::function<void(const std::string&)> note = nullptr;
        // Null: standard error, with the program's name before it.
        std::function<void(const std::string&)> tell = nullptr;
        int timeoutMilliseconds = 10'000;
    };
    // How long "Send test" waits for an answer: it shows one within 10 s.
    static constexpr int kTestTimeoutMilliseconds = 9'000;

    PushDelivery(std::string settingsPath, std::shared_ptr<vestrel::FileSystem> fs,
                 Options options);
    // Stops its thread (the program never ends it: it leaves it running).
    ~PushDelivery() override;

    void alertRaised(const std::vector<std::string>& folders,
                     std::shared_ptr<const vestrel::ChangeRecords> lines) override;

    // Sends a sample alert to the address in the format given, once, and hands
    // what came of it ("Sent: 200 OK", "Not sent: connection refused") to
    // shown on this object's thread.
    void sendTest(const std::string& url, const std::string& format,
                  std::function<void(const QString&)> shown);

    // How many alerts wait to be sent, as last told.
    int waiting() const { return waiting_; }

    // Waits until every alert so far is in the outbox (not sent), or the deadline.
    bool finishKeeping(std::chrono::steady_clock::time_point deadline);

  signals:
    // How many alerts wait to be sent, at each change, from the push's thread.
    void waitingChanged(int count);

  private:
    struct Worker;
    void onThread(std::function<void(Worker&)> task);
    void kept();

    std::string settingsPath_;
    std::shared_ptr<vestrel::FileSystem> fs_;
    Options options_;
    QThread thread_;
    QObject* context_;                // lives on thread_
    std::unique_ptr<Worker> worker_;  // made, used and destroyed on thread_
    std::mutex keepingMutex_;
    std::condition_variable keepingDone_;
    int keeping_ = 0;  // alerts handed over and not yet in the outbox
    std::atomic<int> waiting_ = 0;
};
