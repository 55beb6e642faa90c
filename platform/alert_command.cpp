#include "platform/alert_command.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>
#include <variant>

#include "engine/alert_records.h"
#include "engine/error.h"
#include "engine/line_escape.h"
#include "engine/queued_tasks.h"
#include "engine/report_text.h"
#include "engine/thread_start.h"
#include "platform/alert_command_setting.h"
#include "platform/shell_command.h"
#include "platform/standard_error.h"

namespace vestrel {

namespace {

void toStandardError(const std::string& line) {
    sayOnStandardError(line);
}

// Writes what it is given to a pipe in large pieces; a reader that went
// away (a command that reads nothing) ends the writing quietly.
class PipeWriter {
  public:
    explicit PipeWriter(int fd) : fd_(fd) { buffer_.reserve(kSize); }

    void add(std::string_view text) {
        if (buffer_.size() + text.size() > kSize) flush();
        if (text.size() > kSize)
            send(text);
        else
            buffer_.append(text);
    }
    void flush() {
        send(buffer_);
        buffer_.clear();
    }

  private:
    static constexpr std::size_t kSize = 64 * 1024;

    void send(std::string_view text) {
        while (open_ && !text.empty()) {
            const ssize_t written = write(fd_, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                open_ = false;  // EPIPE: the command closed its input
                return;
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    int fd_;
    bool open_ = true;
    std::string buffer_;
};

// The lines as JSON Lines, written in large pieces: a report of a million
// lines never stands whole in memory a second time. The reason on failure.
std::string writeAll(RecordsFile& file, const ChangeRecords& lines) {
    constexpr std::size_t kPiece = 64 * 1024;
    std::string piece;
    for (std::size_t i = 0; i < lines.count(); ++i) {
        piece += alertRecordJsonLine(lines.at(i));
        if (piece.size() < kPiece) continue;
        if (std::string failure = file.append(piece); !failure.empty()) return failure;
        piece.clear();
    }
    if (std::string failure = file.append(piece); !failure.empty()) return failure;
    return file.finish();
}

// A write into a pipe whose reader is gone raises SIGPIPE in the writing
// thread, which would end the program; blocked here, it leaves EPIPE instead.
void blockBrokenPipeSignal() {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}

}  // namespace

AlertCommand::AlertCommand(std::string settingsPath, std::shared_ptr<FileSystem> fs,
                           std::shared_ptr<WorkPort> port)
    : AlertCommand(std::move(settingsPath), std::move(fs), std::move(port), Options{}) {}

AlertCommand::AlertCommand(std::string settingsPath, std::shared_ptr<FileSystem> fs,
                           std::shared_ptr<WorkPort> port, Options options)
    : settingsPath_(std::move(settingsPath)),
      fs_(std::move(fs)),
      options_(std::move(options)),
      state_(std::make_shared<State>()) {
    state_->port = std::move(port);
    state_->tell = options_.tell ? options_.tell : toStandardError;
    if (!options_.worker) {
        ownWorker_ = std::make_unique<SerialQueue>(state_->port, SerialQueue::Runs::onOwnThread);
        options_.worker = ownWorker_.get();
    }
}

void AlertCommand::alertRaised(const std::vector<std::string>&,
                               std::shared_ptr<const ChangeRecords> lines) {
    options_.worker->run(
        [state = state_, path = settingsPath_, fs = fs_, lines = std::move(lines)]() mutable {
            // Read at each alert, so that a change to the file counts at once.
            const AlertCommandSetting setting = readAlertCommandSetting(path, *fs);
            if (setting.command.empty()) return;
            if (!setting.refused.empty()) {
                if (state->firstRefusal(setting.refused))
                    state->tell("vestrel: the alert command was not run: " + setting.refused);
                return;
            }
            if (state->running.exchange(true)) {
                state->tell("vestrel: the alert command is still running; not started again");
                return;
            }
            start(state, setting.command, std::move(lines));
        });
}

bool AlertCommand::State::firstRefusal(const std::string& reason) {
    std::lock_guard lock(refusalsMutex);
    return refusalsTold.insert(reason).second;
}

bool AlertCommand::finishInput(std::chrono::steady_clock::time_point deadline) {
    if (!waitForQueuedTasks(*options_.worker, deadline)) return false;
    std::unique_lock lock(state_->feedingMutex);
    return state_->fed.wait_until(lock, deadline, [this] { return state_->feeding == 0; });
}

std::shared_ptr<RecordsFile> AlertCommand::writeRecords(State& state, const ChangeRecords& lines) {
    std::string failure;
    try {
        auto created = RecordsFile::create(state.runtime.path());
        if (auto* file = std::get_if<RecordsFile>(&created)) {
            failure = writeAll(*file, lines);
            if (failure.empty()) return std::make_shared<RecordsFile>(std::move(*file));
        } else {
            failure = std::get<std::string>(created);
        }
    } catch (const Error& error) {
        failure = error.what();
    }
    if (!state.recordsFailureTold.exchange(true))
        state.tell("vestrel: the alert command runs without VESTREL_RECORDS: " + failure);
    return nullptr;
}

// The command is started, fed and waited for on a thread of its own, so that
// a command that takes its time, or never reads its input, holds up no
// alert; where no thread can be had, nothing is started, so no child or pipe
// is left behind. It counts as being fed from here, so that finishInput waits
// for the thread to start it.
void AlertCommand::start(const std::shared_ptr<State>& state, const std::string& command,
                         std::shared_ptr<const ChangeRecords> lines) {
    std::shared_ptr<RecordsFile> records = writeRecords(*state, *lines);
    {
        const std::lock_guard lock(state->feedingMutex);
        ++state->feeding;
    }
    const auto notFed = [](State& unfed) {
        {
            const std::lock_guard lock(unfed.feedingMutex);
            --unfed.feeding;
        }
        unfed.fed.notify_all();
        unfed.running = false;
    };
    const std::string refused =
        state->port->startThread([state, command, lines, records, notFed]() mutable {
            const auto started =
                startShellCommand(command, {"VESTREL_CHANGES=" + std::to_string(lines->count()),
                                            "VESTREL_RECORDS=" + (records ? records->path() : "")});
            if (const auto* reason = std::get_if<std::string>(&started)) {
                if (!state->failureTold.exchange(true))
                    state->tell("vestrel: the alert command could not be started: " + *reason);
                records.reset();
                notFed(*state);
                return;
            }
            const ShellCommand shell = std::get<ShellCommand>(started);
            feedAndWait(state, shell.pid, shell.input, *lines);
            // The records file goes when the command has ended.
            records.reset();
            state->running = false;
        });
    if (refused.empty()) return;
    state->tell("vestrel: the alert command was not run: no thread could be started for it (" +
                refused + ")");
    notFed(*state);
}

void AlertCommand::feedAndWait(const std::shared_ptr<State>& state, pid_t pid, int input,
                               const ChangeRecords& lines) {
    blockBrokenPipeSignal();
    PipeWriter writer(input);
    for (std::size_t i = 0; i < lines.count(); ++i) {
        // One line per report line whatever the name holds; exact names are
        // in the records file.
        writer.add(escapeLine(reportLine(lines.at(i))));
        writer.add("\n");
    }
    writer.flush();
    close(input);
    {
        const std::lock_guard lock(state->feedingMutex);
        --state->feeding;
    }
    state->fed.notify_all();
    const std::string failure = waitForShellCommand(pid);
    if (!failure.empty() && !state->failureTold.exchange(true))
        state->tell("vestrel: the alert command failed: " + failure);
}

}  // namespace vestrel
