/*
 * Turns alerts into pushes on a thread of its own, so that the caller never waits for settings or
 * network. alertRaised and sendTest post tasks through onThread to context_, whose event loop runs
 * them in order against the one Worker. An alert goes through the outbox, a test straight to its
 * own sender. keeping_, guarded by keepingMutex_, counts the alerts not yet dealt with, and
 * finishKeeping waits for it to reach zero.
 */
#include "ui/push/push_delivery.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTimer>
#include <set>
#include <utility>

#include "engine/ini_file.h"
#include "engine/push_outbox.h"
#include "engine/push_request.h"
#include "engine/push_url.h"
#include "platform/alert_command_setting.h"
#include "platform/posix_outbox_files.h"
#include "platform/standard_error.h"
#include "platform/system_clock.h"
#include "ui/push/qt_push_sender.h"

namespace {

// Timers are tied to the context object: a task runs on that object's thread, and is dropped if
// the object is gone before the time is up.
class QtPushDelay final : public vestrel::PushDelay {
  public:
    explicit QtPushDelay(QObject* context) : context_(context) {}
    void after(std::int64_t milliseconds, std::function<void()> task) override {
        QTimer::singleShot(std::chrono::milliseconds(milliseconds), context_, std::move(task));
    }

  private:
    QObject* context_;
};

}  // namespace

// Everything that lives on the push's thread.
struct PushDelivery::Worker {
    // The outbox takes references to files, sender, delay and clock, so it is declared after them:
    // it is built once they exist and destroyed before them.
    Worker(QObject* context, const Options& options, PushDelivery& delivery)
        : files(options.outboxFolder.toStdString()),
          sender(options.timeoutMilliseconds),
          testSender(kTestTimeoutMilliseconds),
          delay(context),
          tell(options.tell),
          outbox({.files = files,
                  .sender = sender,
                  .delay = delay,
                  .clock = clock,
                  .tell = [this](const std::string& line) { tell(line); },
                  .note = options.note ? options.note : [](const std::string&) {},
                  .waitingChanged =
                      [&delivery](std::size_t count) {
                          // Stored before the signal goes out, so a receiver that reads the count
                          // back does not find an older one.
                          delivery.waiting_ = static_cast<int>(count);
                          emit delivery.waitingChanged(static_cast<int>(count));
                      }}) {}

    // Each reason not to push is told once for the run, not at every alert.
    void tellOnce(const std::string& line) {
        // The whole line is the key, so a different refusal or another address is told afresh.
        if (told.insert(line).second) tell(line);
    }

    vestrel::PosixOutboxFiles files;
    QtPushSender sender;
    QtPushSender testSender;
    QtPushDelay delay;
    vestrel::SystemClock clock;
    std::function<void(const std::string&)> tell;
    vestrel::PushOutbox outbox;
    std::set<std::string> told;
};

PushDelivery::PushDelivery(std::string settingsPath, std::shared_ptr<vestrel::FileSystem> fs,
                           Options options)
    : settingsPath_(std::move(settingsPath)),
      fs_(std::move(fs)),
      options_(std::move(options)),
      context_(new QObject) {
    // The default has to be in place before the thread starts, because the worker copies it there.
    if (!options_.tell)
        options_.tell = [](const std::string& line) {
            vestrel::sayOnStandardError("vestrel: " + line);
        };
    context_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
    // An empty task makes the worker at once, so pushes left waiting are taken up without a new
    // alert.
    onThread([this](Worker&) {});
}

PushDelivery::~PushDelivery() {
    // The worker is destroyed on its own thread, after the tasks already posted. The call blocks
    // until then, so destroying this object from the push's thread would deadlock. The tasks hold
    // `this`, hence the wait for the thread before the members go.
    QMetaObject::invokeMethod(
        context_, [this] { worker_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// The worker is made by the first task, so that its network client belongs
// to the thread; it takes up what an earlier run left in the outbox first.
void PushDelivery::onThread(std::function<void(Worker&)> task) {
    QMetaObject::invokeMethod(
        context_,
        [this, task = std::move(task)] {
            if (!worker_) {
                worker_ = std::make_unique<Worker>(context_, options_, *this);
                worker_->outbox.resume();
            }
            task(*worker_);
        },
        Qt::QueuedConnection);
}

void PushDelivery::alertRaised(const std::vector<std::string>&,
                               std::shared_ptr<const vestrel::ChangeRecords> lines) {
    // Taken here, so the push carries the time of the alert and not that of its turn on the
    // thread.
    const std::int64_t time = QDateTime::currentMSecsSinceEpoch();
    {
        // Counted before the task is posted; otherwise finishKeeping could find zero with an alert
        // still queued. Two quick alerts bring the count to 2, and each task's kept() takes one
        // off.
        std::lock_guard lock(keepingMutex_);
        ++keeping_;
    }
    onThread([this, time, lines = std::move(lines)](Worker& worker) {
        const vestrel::GuardedSetting url =
            vestrel::readGuardedSetting(settingsPath_, *fs_, "PushUrl");
        // A refused setting is told, while an empty URL means no push and is passed over silently.
        if (!url.refused.empty()) {
            worker.tellOnce("the alert was not pushed: " + url.refused);
        } else if (!url.value.empty()) {
            if (const std::string problem = vestrel::pushUrlProblem(url.value); !problem.empty()) {
                worker.tellOnce("the alert was not pushed to " + vestrel::shownPushUrl(url.value) +
                                ": " + problem);
            } else {
                const auto format = vestrel::pushFormatFromText(
                    vestrel::IniFile(settingsPath_, *fs_).readString("Opts", "PushFormat", ""));
                worker.outbox.add({time, vestrel::alertPush(url.value, format, time, *lines)});
            }
        }
        // Reached also when nothing was pushed, or finishKeeping would wait out its whole deadline
        // for this alert.
        kept();
    });
}

void PushDelivery::kept() {
    std::lock_guard lock(keepingMutex_);
    --keeping_;
    keepingDone_.notify_all();
}

// Waits until the outbox has been given each alert, not until the network has answered. False
// means the deadline passed with some still open; with none open it returns true even after the
// deadline.
bool PushDelivery::finishKeeping(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(keepingMutex_);
    return keepingDone_.wait_until(lock, deadline, [this] { return keeping_ == 0; });
}

void PushDelivery::sendTest(const std::string& url, const std::string& format,
                            std::function<void(const QString&)> shown) {
    const std::int64_t time = QDateTime::currentMSecsSinceEpoch();
    const std::string host = QSysInfo::machineHostName().toStdString();
    // The outcome is posted back to this object's thread, so `shown` may touch widgets there; if
    // this object is destroyed first, the call is dropped.
    auto show = [this, shown = std::move(shown)](vestrel::PushAnswer answer) {
        const QString text = QString::fromStdString(vestrel::pushTestOutcome(answer));
        QMetaObject::invokeMethod(
            this, [shown, text] { shown(text); }, Qt::QueuedConnection);
    };
    onThread([url, format, time, host, show = std::move(show)](Worker& worker) {
        worker.testSender.send(
            vestrel::testPush(url, vestrel::pushFormatFromText(format), time, host), show);
    });
}
