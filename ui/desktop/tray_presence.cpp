#include "ui/desktop/tray_presence.h"

#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include "ui/desktop/x11_window_state.h"

namespace {

// The local time, with the date only when it is not today's.
QString whenShown(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    const QLocale locale;
    return local.date() == QDate::currentDate()
               ? locale.toString(local.time(), QLocale::ShortFormat)
               : locale.toString(local, QLocale::ShortFormat);
}

}  // namespace

TrayPresence::TrayPresence(const QIcon& icon, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()) {
    pause_ = menu_->addAction(QStringLiteral("Pause for 1 hour"));
    pause_->setObjectName(QStringLiteral("Pause"));
    connect(pause_, &QAction::triggered, this, &TrayPresence::pauseChosen);
    resume_ = menu_->addAction(QStringLiteral("Resume now"));
    resume_->setObjectName(QStringLiteral("Resume"));
    connect(resume_, &QAction::triggered, this, &TrayPresence::resumeChosen);
    history_ = menu_->addAction(QStringLiteral("History"));
    history_->setObjectName(QStringLiteral("History"));
    connect(history_, &QAction::triggered, this, &TrayPresence::historyChosen);
    exit_ = menu_->addAction(QStringLiteral("Exit"));
    exit_->setObjectName(QStringLiteral("exit"));
    connect(exit_, &QAction::triggered, this, &TrayPresence::exitChosen);
    trayIcon_ = std::make_unique<QSystemTrayIcon>(icon);
    trayIcon_->setToolTip(QStringLiteral("Monitor Directories"));
    trayIcon_->setContextMenu(menu_.get());
    // Every top-level window passes here as it is shown, before it is mapped,
    // and again whenever the window manager takes one on: Qt replaces the X
    // window of a window whose stay-on-top flag changed when it next shows it,
    // and the new one starts without the hints.
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    showPauseItems();
}

TrayPresence::~TrayPresence() {
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
    // The icon goes before the menu it uses; the other order can crash.
    trayIcon_.reset();
    menu_.reset();
}

void TrayPresence::setActive(bool active) {
    if (active != trayIcon_->isVisible()) trayIcon_->setVisible(active);
}

bool TrayPresence::isActive() const {
    return trayIcon_->isVisible();
}

void TrayPresence::offerPause(bool offered) {
    pauseOffered_ = offered;
    showPauseItems();
}

void TrayPresence::showPaused(std::optional<QDateTime> until) {
    pausedUntil_ = std::move(until);
    showPauseItems();
    showTip();
}

void TrayPresence::showWaitingPushes(int count) {
    waitingPushes_ = count;
    showTip();
}

void TrayPresence::showTip() {
    QString tip = QStringLiteral("Monitor Directories");
    if (pausedUntil_) tip += QStringLiteral(" (paused until %1)").arg(whenShown(*pausedUntil_));
    if (waitingPushes_ == 1) tip += QStringLiteral("\n1 alert waiting to be sent");
    if (waitingPushes_ > 1)
        tip += QStringLiteral("\n%1 alerts waiting to be sent").arg(waitingPushes_);
    trayIcon_->setToolTip(tip);
}

void TrayPresence::showPauseItems() {
    pause_->setVisible(pauseOffered_ && !pausedUntil_);
    resume_->setVisible(pauseOffered_ && pausedUntil_.has_value());
}

bool TrayPresence::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayPresence::keepOffTaskbar(QWidget* window) {
    const Qt::WindowType type = window->windowType();
    if (window->isWindow() && (type == Qt::Window || type == Qt::Dialog) && available())
        setSkipTaskbar(window, true);
}

void TrayPresence::placeOnTaskbar(QWidget* window) const {
    // With no icon yet, a minimised window of its own could not be found
    // again without its entry.
    if (window->isWindow() && !window->parentWidget() && window->isMinimized() && !isActive())
        setSkipTaskbar(window, false);
    else
        keepOffTaskbar(window);
}

bool TrayPresence::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowStateChange) && watched->isWidgetType())
        placeOnTaskbar(static_cast<QWidget*>(watched));
    return false;
}

bool TrayPresence::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (const unsigned long id = wmStateChangedWindow(eventType, message)) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (const QWindow* handle = window->windowHandle(); handle && handle->winId() == id)
                placeOnTaskbar(window);
    }
    return false;
}
