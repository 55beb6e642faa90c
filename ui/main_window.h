#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/alert_listener.h"
#include "engine/desktop_notifier.h"
#include "engine/directory_lister.h"
#include "engine/executor.h"
#include "engine/file_system.h"
#include "engine/folder_events.h"
#include "engine/serial_queue.h"
#include "engine/sound_player.h"
#include "engine/watcher.h"
#include "engine/watcher_window.h"
#include "engine/work_port.h"
#include "ui/desktop/qt_scan_timer.h"
#include "ui/desktop/qt_ui_queue.h"
#include "ui/widgets/covered_controls.h"

class AlertAnnouncer;
class Dialogs;
class IntervalField;
class NameField;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ReportPanel;
class SpinButtons;
class TrayPresence;

// The main window: the five watched directory slots, the sound file, the
// scan interval and the buttons, the change report panel and the tray icon.
// It implements the engine's window port and hands every event to the
// engine; an error from a handler is shown in the standard error box.
class MainWindow : public QDialog, public vestrel::WatcherWindow {
    Q_OBJECT
  public:
    // What the window works with; tests pass fakes or temporary places. The
    // sound, lister and file system are shared with threads that may outlive
    // the window.
    struct Services {
        std::shared_ptr<vestrel::SoundPlayer> sound;
        std::shared_ptr<vestrel::DirectoryLister> lister;
        std::shared_ptr<vestrel::FileSystem> fileSystem;
        vestrel::DesktopNotifier& notifier;
        Dialogs& dialogs;
        std::string settingsPath;
        // Whether the desktop has a notification area; without one the window
        // is minimised instead of hidden while watching.
        std::function<bool()> trayAvailable = nullptr;
        // Where scans, comparisons and the workers below get their threads,
        // and the clock; null: a port of the window's own.
        std::shared_ptr<vestrel::WorkPort> work = nullptr;
        // Where the sound file is looked at and played, where the settings
        // are written, where comparisons run; null: a queue of the window's
        // own on the port.
        vestrel::Executor* soundWorker = nullptr;
        vestrel::Executor* settingsWriter = nullptr;
        vestrel::Executor* background = nullptr;
        // Whether the first save makes the settings file's missing folder.
        vestrel::MissingFolder settingsFolder = vestrel::MissingFolder::fail;
        // Tells when a watched folder changes; null: the interval alone.
        vestrel::FolderEvents* folderEvents = nullptr;
        // Hears of every alert besides the window; null: nobody.
        vestrel::AlertListener* alertListener = nullptr;
        // "Send test": sends a sample alert to the address in the format
        // given and hands back what came of it, on the user-interface
        // thread; null: the button says that nothing can send.
        std::function<void(const std::string& url, const std::string& format,
                           std::function<void(const QString& outcome)> shown)>
            sendPushTest = nullptr;
    };

    // The row of names to ignore, under the sound file's, pushes everything
    // below it down by this much.
    static constexpr int kIgnoreRowHeight = 32;
    // The row that a long baseline's progress has to itself, under the
    // login check box (which took its place), does the same.
    static constexpr int kLoginRowHeight = 24;
    // The row of the address each alert is also sent to, under the names to
    // ignore, with what "Send test" found under it, does the same.
    static constexpr int kPushRowHeight = 44;
    // How long Exit waits for the settings to be written.
    static constexpr int kSaveOnExitMilliseconds = 5000;

    explicit MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's start: the settings file into the fields. An error is
    // shown at once, so before the window first appears.
    void start();
    // Shows the window centred on its screen.
    void showCentred();
    // Started with --watch: call before start. The window stays hidden
    // until a message needs it (settings that cannot be read or watched),
    // which then shows it, centred, first.
    void keepHiddenUntilNeeded();
    // Started with --watch, after start: activates with the settings
    // read, unless reading them already brought the window up.
    void activateHidden();
    // Another copy of the program was started: the window comes back in
    // front, restored, unless watching, when the tray icon is the way in.
    void showForAnotherCopy();
    // A termination signal: the end Exit would give from where the window
    // stands. Watching or alerted, the tray's Exit (the settings file stays as
    // Activate saved it); otherwise the window's, which saves the settings
    // and tells a failure on standard error, as nobody may be there to
    // answer a box.
    void endAsExitWould();
    // An alert still settling ends now: its listeners hear of it before the
    // program's end waits for them.
    void endAlertSettling();

    // WatcherWindow
    void showSettings(const vestrel::Settings& settings) override;
    vestrel::Settings shownSettings() const override;
    void clearReport() override;
    void addReportLines(std::shared_ptr<const vestrel::ChangeRecords> records) override;
    void showScanProgress(const std::string& text) override;
    void setTrayActive(bool active) override;
    void hideWindow() override;
    void setStayOnTop(bool on) override;
    void setNormalState() override;
    void showInFront() override;
    void requestAttention() override;
    void setActivateCaption(const std::string& caption) override;
    void showPause(std::optional<std::int64_t> untilWallMilliseconds) override;
    void presentAlert(std::size_t changeCount) override;
    void tellAddedLines(std::size_t added) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
    void showIntervalError(const std::string& text) override;

    // The engine's monitoring cycle (tests look at its snapshots and state).
    const vestrel::Watcher& watcher() const { return *watcher_; }
    // The timer that starts each scan (tests look at whether it runs).
    const QtScanTimer& scanTimer() const { return scanTimer_; }

    // How long "Pause for 1 hour" pauses.
    static constexpr std::int64_t kPauseMilliseconds = 60 * 60 * 1000;

  signals:
    // The window has closed and saved the settings: the program ends.
    void formClosed();
    // "History" on the window or in the tray menu.
    void historyRequested();

  public slots:
    // How many alerts wait to be sent: the tray's tip says so while any do.
    void showWaitingPushes(int count);
    // The scan timer's tick.
    void tick();
    // "Show" on the alert's desktop notification.
    void bringToFront();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc presses the cancel button, E&xit.
    void reject() override;

  private:
    void createDirectoryRows();
    void createSoundRow();
    void createIgnoreRow();
    void createPushRow();
    void createIntervalRow();
    void createLoginRow();
    void createButtons();
    void createReportPanel();
    void createTray();
    void setKeyboardOrder();
    void nameControls();

    // What the window's controls do.
    void chooseFolder(int slot);
    void chooseSound();
    void testSound();
    // "Send test": a sample alert to the address shown, its outcome under it.
    void sendPushTest();
    void activate();
    void exit();
    // "Start watching when I log in" clicked: the autostart entry is
    // written or removed at once.
    void setStartAtLogin(bool checked);
    void showHelp();
    void showAbout();
    void printReport();
    // "Exit" in the tray menu: ends without saving the settings.
    void exitFromTray();
    // The report panel comes over the controls, which it takes out of reach,
    // and the report takes the focus.
    void coverWithReport();
    // The panel goes; what it covered comes back.
    void dismissReport();
    // Runs a handler; an error it raises is reported and the handler ends.
    void run(const std::function<void()>& handler);
    void showErrorBox(const QString& text);
    void centreOnScreen();
    void showIfKeptHidden();
    void saveBeforeExit();
    vestrel::Executor& ownQueueUnless(vestrel::Executor* given,
                                      std::unique_ptr<vestrel::SerialQueue>& own,
                                      vestrel::SerialQueue::Runs runs, const char* what);

    Dialogs& dialogs_;
    std::function<bool()> trayAvailable_;
    bool keptHidden_ = false;   // started with --watch and not shown since
    bool unattended_ = false;   // ending on a signal: no box may wait for an answer
    std::string alertCommand_;  // a setting no field shows, handed back as given
    std::string pushFormat_;    // the same
    decltype(Services::sendPushTest) pushTest_;

    QLabel* foldersLabel_;
    std::array<NameField*, 5> folderFields_{};
    std::array<QToolButton*, 5> chooseFolderButtons_{};
    QLabel* soundLabel_;
    NameField* soundField_;
    QToolButton* chooseSoundButton_;
    QPushButton* testSoundButton_;
    QPushButton* historyButton_;
    QLabel* ignoreLabel_;
    NameField* ignoreField_;  // names left out of every snapshot
    QLabel* pushLabel_;
    NameField* pushUrlField_;  // where each alert is also sent
    QPushButton* sendTestButton_;
    QLabel* pushOutcomeLabel_;  // what the last "Send test" found
    QLabel* intervalLabel_;
    IntervalField* intervalField_;
    SpinButtons* intervalSpinner_;
    QCheckBox* loginStartBox_;
    QLabel* progressLabel_;  // how far a long baseline has got
    QPushButton *helpButton_, *aboutButton_, *activateButton_, *exitButton_;
    ReportPanel* reportPanel_;
    AlertAnnouncer* alertAnnouncer_;      // tells screen readers of the alert
    AlertAnnouncer* additionsAnnouncer_;  // and, politely, of lines added to it
    TrayPresence* tray_;
    QtScanTimer scanTimer_;
    CoveredControls covered_;
    QtScanTimer checkTimer_;
    QtScanTimer dueTimer_;
    QtUiQueue uiQueue_;
    std::shared_ptr<vestrel::WorkPort> work_;
    std::unique_ptr<vestrel::SerialQueue> ownBackground_;
    std::unique_ptr<vestrel::SerialQueue> ownSettingsWriter_;
    std::unique_ptr<vestrel::SerialQueue> ownSoundWorker_;
    vestrel::NoFolderEvents noFolderEvents_;
    vestrel::NoAlertListener noAlertListener_;
    // Last, so that it goes first: nothing it posts reaches a half-gone window.
    std::unique_ptr<vestrel::Watcher> watcher_;
};
