// The engine's window port, over the main window's controls.
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <utility>

#include "ui/desktop/dialogs.h"
#include "ui/desktop/notification_texts.h"
#include "ui/desktop/tray_presence.h"
#include "ui/desktop/x11_window_state.h"
#include "ui/main_window.h"
#include "ui/widgets/alert_announcer.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/name_field.h"
#include "ui/widgets/report_panel.h"

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// A name the field can show only approximately goes back as it came, unless edited.
void MainWindow::showSettings(const vestrel::Settings& settings) {
    for (std::size_t i = 0; i < folderFields_.size(); ++i)
        folderFields_[i]->showName(settings.folders[i]);
    soundField_->showName(settings.soundFile);
    ignoreField_->showName(settings.ignore);
    intervalField_->setShownText(fromUtf8(settings.interval));
    loginStartBox_->setChecked(settings.startAtLogin);
    alertCommand_ = settings.alertCommand;
    pushUrlField_->showName(settings.pushUrl);
    pushFormat_ = settings.pushFormat;
}

vestrel::Settings MainWindow::shownSettings() const {
    vestrel::Settings settings;
    for (std::size_t i = 0; i < folderFields_.size(); ++i)
        settings.folders[i] = folderFields_[i]->name();
    settings.soundFile = soundField_->name();
    settings.interval = intervalField_->shownText().toStdString();
    settings.startAtLogin = loginStartBox_->isChecked();
    settings.ignore = ignoreField_->name();
    settings.alertCommand = alertCommand_;
    settings.pushUrl = pushUrlField_->name();
    settings.pushFormat = pushFormat_;
    return settings;
}

void MainWindow::addReportLines(std::shared_ptr<const vestrel::ChangeRecords> records) {
    reportPanel_->appendLines(std::move(records));
}

void MainWindow::clearReport() {
    reportPanel_->clearLines();
}

// After the first alert the report panel covers the label's row; the report
// is empty while a new baseline is taken, so its memo shows the progress.
void MainWindow::showScanProgress(const std::string& text) {
    const bool onPanel = reportPanel_->isVisible() && !text.empty();
    progressLabel_->setText(fromUtf8(text));
    progressLabel_->setVisible(!text.empty() && !onPanel);
    reportPanel_->memo()->setPlaceholderText(onPanel ? fromUtf8(text) : QString());
}

void MainWindow::setTrayActive(bool active) {
    tray_->setActive(active);
}

void MainWindow::hideWindow() {
    if (trayAvailable_()) {
        hide();
        return;
    }
    // No notification area: a hidden window could be neither reached nor
    // ended, so it is minimised with its taskbar entry instead.
    setSkipTaskbar(this, false);
    if (QWindow* handle = windowHandle()) handle->setFlag(Qt::WindowMinimizeButtonHint, true);
    showMinimized();
}

void MainWindow::setStayOnTop(bool on) {
    if (!windowHandle()) create();
    windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on);
}

void MainWindow::setNormalState() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void MainWindow::showInFront() {
    if (std::exchange(keptHidden_, false)) centreOnScreen();  // its first showing
    show();
    // Showing may have replaced the X window (after a stay-on-top change); the
    // new one is hinted before the window manager takes it on, where it can.
    TrayPresence::keepOffTaskbar(this);
    raise();
    activateWindow();
}

void MainWindow::requestAttention() {
    if (QWindow* handle = windowHandle()) handle->alert(0);
}

void MainWindow::setActivateCaption(const std::string& caption) {
    activateButton_->setText(fromUtf8(caption));
}

// The tray tells, in local time, the very wall-clock time the pause ends at.
void MainWindow::showPause(std::optional<std::int64_t> untilWallMilliseconds) {
    if (!untilWallMilliseconds) return tray_->showPaused(std::nullopt);
    tray_->showPaused(QDateTime::fromMSecsSinceEpoch(*untilWallMilliseconds));
}

void MainWindow::presentAlert(std::size_t changeCount) {
    coverWithReport();
    alertAnnouncer_->announce(alertSummary(changeCount));
}

void MainWindow::tellAddedLines(std::size_t added) {
    additionsAnnouncer_->announce(moreChangesText(added));
}

void MainWindow::showMessage(const std::string& text) {
    showIfKeptHidden();
    dialogs_.notice(this, fromUtf8(text));
}

void MainWindow::showError(const std::string& text) {
    showErrorBox(fromUtf8(text) + u'.');
}

void MainWindow::showIntervalError(const std::string& text) {
    showIfKeptHidden();
    dialogs_.fieldError(this, fromUtf8(text));
    intervalField_->setFocus(Qt::OtherFocusReason);
}
