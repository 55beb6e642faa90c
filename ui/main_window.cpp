/*
 * Drives the main dialog: it builds the controls and worker queues, passes user, timer and tray
 * events to the engine's watcher, and ends the program. Handlers such as tick() and activate()
 * call the watcher inside run(), which turns an exception into an error box; that box first brings
 * up a window still hidden from its start. Exit, Esc and the window's close button meet in
 * closeEvent(), which waits for the settings to be saved, while exitFromTray() leaves the event
 * loop without saving.
 */
#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/push_url.h"
#include "platform/standard_error.h"
#include "platform/thread_work_port.h"
#include "ui/about_window.h"
#include "ui/common/fonts.h"
#include "ui/desktop/dialogs.h"
#include "ui/desktop/login_start.h"
#include "ui/desktop/pickers.h"
#include "ui/desktop/tray_presence.h"
#include "ui/help_window.h"
#include "ui/printing/report_printout.h"
#include "ui/widgets/name_field.h"
#include "ui/widgets/report_panel.h"

// Resources live in the static shell library, so they are registered by hand.
static void initResources() {
    // The macro declares a function at global scope, so this call must stay outside any namespace.
    Q_INIT_RESOURCE(vestrel);
}

// The order counts: the icon needs the resources, label() measures with the font,
// setKeyboardOrder() needs the controls, and the watcher comes last because it is handed this
// window. The timers' lambdas look at watcher_ when they fire, so they may be made before it
// exists.
MainWindow::MainWindow(Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(services.dialogs),
      trayAvailable_(services.trayAvailable ? services.trayAvailable : &TrayPresence::available),
      pushTest_(std::move(services.sendPushTest)),
      scanTimer_([this] { tick(); }),
      checkTimer_([this] { run([this] { watcher_->checkScans(); }); }),
      dueTimer_([this] { run([this] { watcher_->runDueScans(); }); }) {
    initResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vestrel 97 - monitor Windows 95 directories"));
    setWindowIcon(QIcon(QStringLiteral(":/vestrel/eye.svg")));
    // 373 by 458: the base height of 358 plus 32, 44 and 24 for the rows with a height constant.
    // Another row has to grow this and push down what lies below it.
    setFixedSize(373, 358 + kIgnoreRowHeight + kPushRowHeight + kLoginRowHeight);
    setFont(designFont());

    createDirectoryRows();
    createSoundRow();
    createIgnoreRow();
    createPushRow();
    createIntervalRow();
    createLoginRow();
    createButtons();
    createReportPanel();
    createTray();
    setKeyboardOrder();
    nameControls();

    // Set before the queues, since ownQueueUnless() hands work_ to each queue it makes.
    work_ = services.work ? services.work : std::make_shared<vestrel::ThreadWorkPort>();
    using Runs = vestrel::SerialQueue::Runs;
    vestrel::Executor& soundWorker = ownQueueUnless(services.soundWorker, ownSoundWorker_,
                                                    Runs::onOwnThread, "the sound's thread");
    vestrel::Executor& settingsWriter = ownQueueUnless(services.settingsWriter, ownSettingsWriter_,
                                                       Runs::onOwnThread, "the settings writer");
    vestrel::Executor& background =
        ownQueueUnless(services.background, ownBackground_, Runs::onPool, "the comparisons");
    // A null service is replaced by a member object, so the ports below have something to refer
    // to.
    vestrel::FolderEvents& folderEvents =
        services.folderEvents ? *services.folderEvents : noFolderEvents_;
    vestrel::AlertListener& alertListener =
        services.alertListener ? *services.alertListener : noAlertListener_;
    watcher_ = std::make_unique<vestrel::Watcher>(
        vestrel::WatcherPorts{.window = *this,
                              .intervalTimer = scanTimer_,
                              .checkTimer = checkTimer_,
                              .dueTimer = dueTimer_,
                              .ui = uiQueue_,
                              .clock = work_->clock(),
                              .background = background,
                              .settingsWorker = settingsWriter,
                              .soundWorker = soundWorker,
                              .work = work_,
                              .sound = std::move(services.sound),
                              .lister = std::move(services.lister),
                              .fileSystem = std::move(services.fileSystem),
                              .notifier = services.notifier,
                              .alertListener = alertListener,
                              .folderEvents = folderEvents},
        std::move(services.settingsPath), services.settingsFolder);
}

MainWindow::~MainWindow() = default;

// Returns the executor passed in, which stays the caller's to keep alive, or else makes a queue,
// stores it in own and returns that. Callers pass a member as own, so the queue lasts as long as
// the window needs it.
vestrel::Executor& MainWindow::ownQueueUnless(vestrel::Executor* given,
                                              std::unique_ptr<vestrel::SerialQueue>& own,
                                              vestrel::SerialQueue::Runs runs, const char* what) {
    if (given) return *given;
    own = std::make_unique<vestrel::SerialQueue>(work_, runs, what);
    return *own;
}

void MainWindow::start() {
    run([this] { watcher_->start(); });
}

void MainWindow::showCentred() {
    centreOnScreen();
    show();
}

// On a free area of 1920 by 1040 at the origin, the centre (959, 519) less the window's own centre
// (186, 228) puts the corner at (773, 291).
void MainWindow::centreOnScreen() {
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::keepHiddenUntilNeeded() {
    keptHidden_ = true;
}

void MainWindow::activateHidden() {
    if (!isVisible()) activate();
}

// A message box over a window that never appeared would leave the user with
// settings to mend and nowhere to mend them.
void MainWindow::showIfKeptHidden() {
    // The exchange comes first, so the flag is spent even when the window is already visible, and
    // a later error does not centre it again.
    if (!std::exchange(keptHidden_, false) || isVisible()) return;
    showCentred();
    activateWindow();
}

void MainWindow::showForAnotherCopy() {
    if (!watcher_->isWatching()) bringToFront();
}

void MainWindow::endAsExitWould() {
    const vestrel::WatchPhase& phase = watcher_->phase();
    if (std::holds_alternative<vestrel::phase::Watching>(phase) ||
        std::holds_alternative<vestrel::phase::Alerted>(phase) ||
        std::holds_alternative<vestrel::phase::Settling>(phase)) {
        exitFromTray();
        return;
    }
    // Set before close(), because saveBeforeExit() reads it while close() is still running.
    unattended_ = true;
    close();
}

void MainWindow::endAlertSettling() {
    run([this] { watcher_->endSettling(); });
}

// Qt does not support exceptions thrown out of slots, so a handler that can throw belongs in here.
// Only std::exception and its descendants are caught. The full stop is added here: "disk full" is
// shown as "disk full."
void MainWindow::run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()) + u'.');
    }
}

void MainWindow::showErrorBox(const QString& text) {
    showIfKeptHidden();
    dialogs_.error(this, text);
}

// Handlers

void MainWindow::chooseFolder(int slot) {
    // Slots count from 1 and the array from 0, so slot 5 is index 4; at() throws for a slot
    // outside 1 to 5. If the picker returns no folder, the field stays as it was.
    QLineEdit* field = folderFields_.at(slot - 1);
    if (const auto folder = dialogs_.chooseDirectory(this, folderPickerStart(field->text())))
        field->setText(slotTextForFolder(*folder));
}

void MainWindow::chooseSound() {
    if (const auto file = dialogs_.chooseWavFile(this, soundField_->text()))
        soundField_->setText(*file);
}

void MainWindow::testSound() {
    run([this] { watcher_->testSound(); });
}

void MainWindow::sendPushTest() {
    const std::string url = pushUrlField_->name();
    // An empty problem means the test can go out. The missing sender is checked last and overrides
    // a complaint about the address.
    std::string problem = url.empty() ? "no address given" : vestrel::pushUrlProblem(url);
    if (!pushTest_) problem = "nothing here can send";
    if (!problem.empty()) {
        pushOutcomeLabel_->setText(QStringLiteral("Not sent: ") + QString::fromStdString(problem));
        return;
    }
    pushOutcomeLabel_->setText(QStringLiteral("Sending..."));
    // Stays off until the callback below turns it on again, so that one test runs at a time.
    sendTestButton_->setEnabled(false);
    // The outcome may come after the window is gone; the QPointer is null by then and the callback
    // does nothing.
    pushTest_(url, pushFormat_, [window = QPointer<MainWindow>(this)](const QString& outcome) {
        if (!window) return;
        window->pushOutcomeLabel_->setText(outcome);
        window->sendTestButton_->setEnabled(true);
    });
}

void MainWindow::showWaitingPushes(int count) {
    tray_->showWaitingPushes(count);
}

void MainWindow::activate() {
    // Whatever reactivation finds wrong is then shown with the controls
    // that can put it right.
    dismissReport();
    run([this] { watcher_->activate(); });
}

void MainWindow::tick() {
    run([this] { watcher_->tick(); });
}

// The entry is what the session reads, so it follows the box at once; the
// AutoStart key follows with the next save. Should the entry not follow,
// the box goes back to the truth.
void MainWindow::setStartAtLogin(bool checked) {
    try {
        if (checked)
            login_start::writeEntry(QCoreApplication::applicationFilePath());
        else
            login_start::removeEntry();
    } catch (const std::exception& error) {
        // The box has already changed when its click arrives, so the old state is !checked.
        // setChecked() does not emit clicked, so this does not call the slot again.
        loginStartBox_->setChecked(!checked);
        showErrorBox(QString::fromUtf8(error.what()) + u'.');
    }
}

void MainWindow::exit() {
    close();
}

// QDialog's own reject() hides the dialog without going through closeEvent(), which would leave
// the settings unsaved.
void MainWindow::reject() {
    exit();
}

// The event is accepted whatever became of the save. QDialog::closeEvent() is left out because it
// calls reject(), which here calls close() again.
void MainWindow::closeEvent(QCloseEvent* event) {
    saveBeforeExit();
    event->accept();
    emit formClosed();
}

// A settings file that cannot be written is reported, and the program still
// ends: otherwise it could never be closed while the file stays so. The write
// runs off this thread, so that a settings folder on a share that stopped
// answering neither freezes the window nor keeps the program from ending.
void MainWindow::saveBeforeExit() {
    // The error has three states: unset while no answer has come, empty when the save worked,
    // otherwise the text of what went wrong.
    struct Wait {
        QEventLoop loop;
        std::optional<std::string> error;
    };
    auto wait = std::make_shared<Wait>();
    std::weak_ptr<Wait> waiting = wait;
    // The callback holds the wait weakly: after a timeout this function returns and the wait is
    // destroyed, so a late answer finds nothing to touch.
    watcher_->close([waiting](const std::string& error) {
        if (const auto wait = waiting.lock()) {
            wait->error = error;
            wait->loop.quit();
        }
    });
    QTimer::singleShot(kSaveOnExitMilliseconds, Qt::PreciseTimer, &wait->loop, &QEventLoop::quit);
    // If the answer came before close() returned, its quit() had no running loop to stop, and
    // exec() would sit out the full 5 seconds; hence the test.
    if (!wait->error) wait->loop.exec();
    if (!wait->error) {
        vestrel::sayOnStandardError("vestrel: the settings could not be saved to " +
                                    watcher_->settingsPath() + ": no answer for " +
                                    std::to_string(kSaveOnExitMilliseconds / 1000) + " s");
        return;
    }
    if (wait->error->empty()) return;
    if (unattended_)
        std::fprintf(stderr, "vestrel: %s\n", wait->error->c_str());
    else
        dialogs_.error(this, QString::fromStdString(*wait->error) + u'.');
}

void MainWindow::exitFromTray() {
    tray_->setActive(false);
    // exit(), not quit(): quit() would close the window and so save the settings.
    QCoreApplication::exit(0);
}

void MainWindow::bringToFront() {
    setNormalState();
    showInFront();
}

void MainWindow::showHelp() {
    setStayOnTop(false);  // so that the window does not cover it
    HelpWindow help(this);
    help.exec();
}

void MainWindow::showAbout() {
    setStayOnTop(false);  // so that the window does not cover it
    AboutWindow about(this);
    about.exec();
}

void MainWindow::printReport() {
    setStayOnTop(false);
    // The leading :: picks the free function; without it the name would mean this method.
    run([this] { ::printReport(this, reportPanel_->shownLines()); });
}
