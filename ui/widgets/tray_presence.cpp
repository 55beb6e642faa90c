/*
 * Puts an icon with an exit menu in the system tray and asks for the program's windows and dialogs
 * to be left off the taskbar. The application-wide event filter does the second part by itself,
 * whether or not the icon is visible.
 */
#include "tray_presence.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "x11_window_state.h"

TrayPresence::TrayPresence(const QIcon& icon, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()) {
    exit1_ = menu_->addAction(QStringLiteral("Exit"));
    exit1_->setObjectName(QStringLiteral("Exit1"));
    connect(exit1_, &QAction::triggered, this, &TrayPresence::exitChosen);
    trayIcon_ = std::make_unique<QSystemTrayIcon>(icon);
    trayIcon_->setToolTip(QStringLiteral("Monitor Directories"));
    trayIcon_->setContextMenu(menu_.get());
    // Every top-level window passes here as it is shown, before it is mapped.
    qApp->installEventFilter(this);
}

TrayPresence::~TrayPresence() {
    qApp->removeEventFilter(this);
    // The icon goes before the menu it uses; the other order can crash.
    trayIcon_.reset();
    menu_.reset();
}

void TrayPresence::setActive(bool active) {
    if (active != trayIcon_->isVisible()) trayIcon_->setVisible(active);
}

bool TrayPresence::isActive() const { return trayIcon_->isVisible(); }

bool TrayPresence::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TrayPresence::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        // Menus and tool tips are top-level too but have other window types, so they are passed
        // over. Without a system tray, windows keep their taskbar entries.
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog) && available())
            setSkipTaskbar(widget, true);
    }
    // False lets the event go on to its widget; the filter just looks on.
    return false;
}
