// The engine's window port, over the main window's controls.
#include <QCheckBox>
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
#include "ui/widgets/report_panel.h"

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

std::string MainWindow::slotText(int slot) const {
    return folderFields_.at(slot - 1)->text().toStdString();
}

void MainWindow::setSlotText(int slot, const std::string& text) {
    folderFields_.at(slot - 1)->setText(fromUtf8(text));
}

std::string MainWindow::wavText() const {
    return soundField_->text().toStdString();
}

void MainWindow::setWavText(const std::string& text) {
    soundField_->setText(fromUtf8(text));
}

std::string MainWindow::intervalText() const {
    return intervalField_->shownText().toStdString();
}

void MainWindow::setIntervalValue(std::int32_t seconds) {
    intervalField_->setValue(seconds);
}

std::string MainWindow::ignoreText() const {
    return ignoreField_->text().toStdString();
}

void MainWindow::setIgnoreText(const std::string& text) {
    ignoreField_->setText(fromUtf8(text));
}

bool MainWindow::autoStartChecked() const {
    return loginStartBox_->isChecked();
}

void MainWindow::setAutoStartChecked(bool checked) {
    loginStartBox_->setChecked(checked);
}

void MainWindow::add(const std::string& line) {
    auto lines = std::make_shared<vestrel::ReportLines>();
    lines->append(line);
    reportPanel_->appendLines(std::move(lines));
}

void MainWindow::addReportLines(std::shared_ptr<const vestrel::ReportLines> lines) {
    reportPanel_->appendLines(std::move(lines));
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

void MainWindow::showPaused(bool paused) {
    tray_->showPaused(paused ? std::optional(pausedUntil_) : std::nullopt);
}

void MainWindow::presentAlert(std::size_t changeCount) {
    // A scan already under way when the pause began may still raise an
    // alert, which ends the watch and its pause with it.
    if (!watcher_->isPaused()) tray_->showPaused(std::nullopt);
    coverWithReport();
    alertAnnouncer_->announce(alertSummary(changeCount));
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
