// A change in which every entry of a directory of 1,000,000 vanishes: the
// alert's report put on screen by the real main window (offscreen). Prints
// "<longest stall of the UI thread in ms> <peak of the whole process in MiB>"
// as the last line, for scripts/bench.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/bench_tree.h"
#include "bench/peak_memory.h"
#include "platform/posix_directory_lister.h"
#include "platform/posix_file_system.h"
#include "tests/support/fakes.h"
#include "tests/ui/fake_dialogs.h"
#include "tests/ui/main_window_controls.h"
#include "ui/main_window.h"
#include "ui/widgets/report_list.h"
#include "ui/widgets/report_panel.h"

namespace {

using namespace vestrel;

// The longest the event loop went without turning, seen by a timer that
// asks to run every 5 ms.
class StallWatch {
  public:
    StallWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            // The gap between two timeouts includes the timer's own interval, so an idle loop
            // gives about 5 ms, and a loop blocked for 80 ms gives at least 80.
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    // Clears the earlier maximum and counts the first gap from this call, not from construction.
    void start() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start(5);
    }
    qint64 longest() const { return longest_; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The panel shows its report in one of two widgets, a list or a text memo; the lines are counted
// in whichever is in use.
std::size_t shownLines(const ReportPanel& panel) {
    if (panel.isListed()) return static_cast<std::size_t>(panel.list()->model()->rowCount());
    return static_cast<std::size_t>(panel.memo()->blockCount());
}

// Turns the event loop by hand until the condition holds, which also lets the stall timer fire.
// The condition is checked first, so one that already holds succeeds without a turn. The time
// limit is checked only between turns, so one long turn can overrun it.
bool waitFor(const std::function<bool()>& done, int seconds) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

int run(const std::string& root, std::size_t count) {
    bench::BenchTree tree(root, count);
    const std::string away = tree.path() + ".away";
    // A directory left under this name by an interrupted run would make the rename below fail.
    std::filesystem::remove_all(away);

    // These locals are declared before the window so that they outlive it: destruction runs in
    // reverse order.
    testing::InlineExecutor soundWorker;
    testing::RecordingNotifier notifier;
    FakeDialogs dialogs;
    const std::string settings = "/dev/shm/vestrel-report-bench.INI";
    auto window = std::make_unique<MainWindow>(
        MainWindow::Services{.sound = std::make_shared<testing::RecordingSound>(),
                             .lister = std::make_shared<PosixDirectoryLister>(),
                             .fileSystem = std::make_shared<PosixFileSystem>(),
                             .notifier = notifier,
                             .dialogs = dialogs,
                             .settingsPath = settings,
                             .trayAvailable = [] { return true; },
                             .soundWorker = &soundWorker});
    window->start();
    window->showCentred();
    folderField(*window, 1)->setText(QString::fromStdString(tree.path()));
    activateButton(*window)->click();
    // The baseline must be complete before the directory goes, or there would be nothing to
    // compare the tick with.
    if (!waitFor([&] { return window->watcher().isWatching(); }, 600)) {
        std::fprintf(stderr, "the baseline never finished\n");
        return 1;
    }

    // One rename takes all entries away at once, without the cost of deleting them one by one.
    std::filesystem::rename(tree.path(), away);
    StallWatch stalls;
    // Started before the tick, so that time the tick itself spends on this thread counts as a
    // stall.
    stalls.start();
    QElapsedTimer shown;
    shown.start();
    window->tick();
    const bool complete = waitFor(
        [&] {
            // The comparison being over is not enough: the panel must also have finished filling
            // and hold at least one line for each entry.
            return !window->watcher().isBusy() && !reportPanel(*window)->isFilling() &&
                   shownLines(*reportPanel(*window)) >= count;
        },
        600);
    const qint64 onScreen = shown.elapsed();
    // The tree is put back before the result is checked, so the timeout path restores it too.
    std::filesystem::rename(away, tree.path());
    std::filesystem::remove(settings);
    if (!complete) {
        std::fprintf(stderr, "the report never came\n");
        return 1;
    }
    std::printf("report of %zu lines on screen after %lld ms (%s)\n",
                shownLines(*reportPanel(*window)), static_cast<long long>(onScreen),
                reportPanel(*window)->isListed() ? "list" : "memo");
    std::printf("%lld %.1f\n", static_cast<long long>(stalls.longest()), bench::ownPeakMiB());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string root = argc > 1 ? argv[1] : VESTREL_BENCH_DIRS;
    const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 1'000'000;
    return run(root, count);
}
