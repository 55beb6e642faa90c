#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/alert_listener.h"
#include "engine/executor.h"
#include "engine/file_system.h"
#include "engine/serial_queue.h"
#include "engine/work_port.h"
#include "platform/private_runtime_folder.h"
#include "platform/records_file.h"

namespace vestrel {

// Runs the user's AlertCommand at each alert: read from the settings file
// then, through /bin/sh, the report lines on its standard input (escaped by
// escapeLine, so one line each), VESTREL_CHANGES=<number of lines> in its
// environment, and VESTREL_RECORDS naming a private file of the lines as
// JSON Lines (alertRecordJsonLine), removed when the command has ended.
// Nothing of a watched file ever goes into the command line itself. A command
// still running is not started again; the first failure is told once, and so
// is each reason the settings file gives not to run it (see
// readAlertCommandSetting). Messages go to standard
// error (or to `tell`).
class AlertCommand final : public AlertListener {
  public:
    struct Options {
        // Where the settings are read and the command started; null: a
        // thread of its own from the port.
        Executor* worker = nullptr;
        std::function<void(const std::string&)> tell;
    };

    // The command is fed and waited for on a thread of its own from the port.
    AlertCommand(std::string settingsPath, std::shared_ptr<FileSystem> fs,
                 std::shared_ptr<WorkPort> port);
    AlertCommand(std::string settingsPath, std::shared_ptr<FileSystem> fs,
                 std::shared_ptr<WorkPort> port, Options options);

    void alertRaised(const std::vector<std::string>& folders,
                     std::shared_ptr<const ChangeRecords> lines) override;

    // Whether a command started at an alert has not ended yet.
    bool running() const { return state_->running; }

    // Waits until every alert so far has started its command and its report
    // is written to the command's input, or the deadline; whether it was.
    bool finishInput(std::chrono::steady_clock::time_point deadline);

  private:
    struct State {
        std::shared_ptr<WorkPort> port;
        std::function<void(const std::string&)> tell;
        std::atomic<bool> running = false;
        std::atomic<bool> failureTold = false;
        // Each reason a command was refused is told once for the run, not at every alert.
        std::mutex refusalsMutex;
        std::set<std::string> refusalsTold;
        bool firstRefusal(const std::string& reason);
        std::mutex feedingMutex;
        std::condition_variable fed;
        int feeding = 0;  // commands whose input is still being written
        std::atomic<bool> recordsFailureTold = false;
        PrivateRuntimeFolder runtime{"the alert's records"};  // used on the worker only
    };
    // Null when the file cannot be written (said once).
    static std::shared_ptr<RecordsFile> writeRecords(State& state, const ChangeRecords& lines);
    static void start(const std::shared_ptr<State>& state, const std::string& command,
                      std::shared_ptr<const ChangeRecords> lines);
    static void feedAndWait(const std::shared_ptr<State>& state, pid_t pid, int input,
                            const ChangeRecords& lines);

    std::string settingsPath_;
    std::shared_ptr<FileSystem> fs_;
    Options options_;
    std::shared_ptr<State> state_;
    std::unique_ptr<SerialQueue> ownWorker_;
};

}  // namespace vestrel
