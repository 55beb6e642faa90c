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

std::string TfrmWatcher::slotText(int slot) const {
    return slots_.at(slot - 1)->text().toStdString();
}

void TfrmWatcher::setSlotText(int slot, const std::string& text) {
    slots_.at(slot - 1)->setText(fromUtf8(text));
}

std::string TfrmWatcher::wavText() const {
    return Edit6->text().toStdString();
}

void TfrmWatcher::setWavText(const std::string& text) {
    Edit6->setText(fromUtf8(text));
}

std::string TfrmWatcher::intervalText() const {
    return nSecs->shownText().toStdString();
}

void TfrmWatcher::setIntervalValue(std::int32_t seconds) {
    nSecs->setValue(seconds);
}

std::string TfrmWatcher::ignoreText() const {
    return edIgnore->text().toStdString();
}

void TfrmWatcher::setIgnoreText(const std::string& text) {
    edIgnore->setText(fromUtf8(text));
}

bool TfrmWatcher::autoStartChecked() const {
    return cbAutoStart->isChecked();
}

void TfrmWatcher::setAutoStartChecked(bool checked) {
    cbAutoStart->setChecked(checked);
}

void TfrmWatcher::add(const std::string& line) {
    auto lines = std::make_shared<vestrel::ReportLines>();
    lines->append(line);
    Panel1->appendLines(std::move(lines));
}

void TfrmWatcher::addReportLines(std::shared_ptr<const vestrel::ReportLines> lines) {
    Panel1->appendLines(std::move(lines));
}

void TfrmWatcher::clearReport() {
    Panel1->clearLines();
}

// After the first alert the report panel covers the label's row; the report
// is empty while a new baseline is taken, so its memo shows the progress.
void TfrmWatcher::showScanProgress(const std::string& text) {
    const bool onPanel = Panel1->isVisible() && !text.empty();
    lbProgress->setText(fromUtf8(text));
    lbProgress->setVisible(!text.empty() && !onPanel);
    Panel1->meSummary()->setPlaceholderText(onPanel ? fromUtf8(text) : QString());
}

void TfrmWatcher::setTrayActive(bool active) {
    TrayIcon1->setActive(active);
}

void TfrmWatcher::hideWindow() {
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

void TfrmWatcher::setStayOnTop(bool on) {
    if (!windowHandle()) create();
    windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on);
}

void TfrmWatcher::setNormalState() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void TfrmWatcher::showInFront() {
    if (std::exchange(keptHidden_, false)) centreOnScreen();  // its first showing
    show();
    // Showing may have replaced the X window (after a stay-on-top change); the
    // new one is hinted before the window manager takes it on, where it can.
    TrayPresence::keepOffTaskbar(this);
    raise();
    activateWindow();
}

void TfrmWatcher::requestAttention() {
    if (QWindow* handle = windowHandle()) handle->alert(0);
}

void TfrmWatcher::setActivateCaption(const std::string& caption) {
    btActivate->setText(fromUtf8(caption));
}

void TfrmWatcher::showPaused(bool paused) {
    TrayIcon1->showPaused(paused ? std::optional(pausedUntil_) : std::nullopt);
}

void TfrmWatcher::presentAlert(std::size_t changeCount) {
    // A scan already under way when the pause began may still raise an
    // alert, which ends the watch and its pause with it.
    if (!watcher_->isPaused()) TrayIcon1->showPaused(std::nullopt);
    coverWithReport();
    alertAnnouncer->announce(alertSummary(changeCount));
}

void TfrmWatcher::showMessage(const std::string& text) {
    showIfKeptHidden();
    dialogs_.notice(this, fromUtf8(text));
}

void TfrmWatcher::showError(const std::string& text) {
    showErrorBox(fromUtf8(text) + u'.');
}

void TfrmWatcher::showIntervalError(const std::string& text) {
    showIfKeptHidden();
    dialogs_.fieldError(this, fromUtf8(text));
    nSecs->setFocus(Qt::OtherFocusReason);
}
