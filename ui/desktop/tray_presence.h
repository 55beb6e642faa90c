#pragma once

#include <QAbstractNativeEventFilter>
#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The program's presence in the notification area:
// an icon with the tip "Monitor Directories" whose right-button menu holds
// "Pause for 1 hour" (or, while paused, "Resume now"), "History" and "Exit".
// The pause items show only once someone offers pausing; while paused the
// tip says until when. Left and double clicks do nothing. While a tray host
// exists, no window of the program gets a taskbar or pager entry, but for a
// main window minimised while the icon is not shown: it has one until it is
// restored.
class TrayPresence : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    explicit TrayPresence(const QIcon& icon, QObject* parent = nullptr);
    ~TrayPresence() override;

    // Shows or removes the icon; showing it again leaves the one icon there.
    void setActive(bool active);
    bool isActive() const;
    // Whether the desktop has a notification area that can take the icon.
    static bool available();
    // Keeps a top-level window of the program out of the taskbar and pager
    // while a tray host exists; does nothing otherwise.
    static void keepOffTaskbar(QWidget* window);

    // Whether the menu offers to pause the watch.
    void offerPause(bool offered);
    // Paused until the local time given, or not paused: the menu offers
    // "Resume now" or "Pause for 1 hour", and the tip says which.
    void showPaused(std::optional<QDateTime> until);
    // While alerts wait to be sent, the tip's second line says how many:
    // "3 alerts waiting to be sent".
    void showWaitingPushes(int count);

    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }
    QMenu* menu() const { return menu_.get(); }
    QAction* exitAction() const { return exit_; }
    QAction* historyAction() const { return history_; }
    QAction* pauseAction() const { return pause_; }
    QAction* resumeAction() const { return resume_; }

  signals:
    // "Exit" was chosen in the menu.
    void exitChosen();
    void historyChosen();
    // "Pause for 1 hour".
    void pauseChosen();
    // "Resume now".
    void resumeChosen();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    // Gives the window its taskbar entry or keeps it off, as it now stands.
    void placeOnTaskbar(QWidget* window) const;

    void showPauseItems();
    void showTip();

    std::unique_ptr<QMenu> menu_;
    QAction* pause_;
    QAction* resume_;
    QAction* history_;
    QAction* exit_;
    bool pauseOffered_ = false;
    std::optional<QDateTime> pausedUntil_;
    int waitingPushes_ = 0;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};
