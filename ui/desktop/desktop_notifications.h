#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "engine/desktop_notifier.h"
#include "ui/desktop/notification_texts.h"

class QDBusMessage;

// The program's notifications in the desktop's notification area, through
// org.freedesktop.Notifications on the session bus. The bus is first touched
// when there is something to send, and then from a thread of its own; every
// call after that is asynchronous. So no bus, a bus without a notification
// server and a bus that hangs all leave the window as it is: nothing is sent,
// nothing waits, nothing is shown instead.
class DesktopNotifications : public QObject, public vestrel::DesktopNotifier {
    Q_OBJECT
  public:
    // Answers a connection to the bus; it may block, so it runs off the UI thread.
    using BusConnector = std::function<QDBusConnection()>;

    explicit DesktopNotifications(BusConnector connectToBus = &sessionBus,
                                  QObject* parent = nullptr);

    // The alert's notification: critical, it stays until dismissed; "Show"
    // or a click on it asks for the window.
    void alertRaised(std::size_t changeCount, const std::vector<std::string>& firstLines) override;
    // The alert's notification, shown or on its way, is closed.
    void alertDismissed() override;
    // A short notice at activation.
    void watchStarted(int folderCount,
                      const std::vector<vestrel::UnreadableFolder>& unreadable) override;

    static QDBusConnection sessionBus();

  signals:
    // "Show", or the body, was chosen on the alert's notification.
    void showRequested();

  private slots:
    void onActionInvoked(uint id, const QString& action, const QDBusMessage& signal);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& signal);

  private:
    using TextMaker = std::function<NotificationText(bool markup)>;
    using ReplyHandler = std::function<void(const QDBusMessage& reply)>;

    // How one kind of notification looks.
    struct Style {
        uchar urgency;
        int expireMilliseconds;  // 0: until dismissed
        QStringList actions;     // key, label, key, label...
    };
    // One kind of notification; each one sent replaces the one before.
    struct Channel {
        explicit Channel(Style look) : style(std::move(look)) {}
        Style style;
        uint shownId = 0;  // the server's id of the last one, 0 for none
        QString server;    // the bus name of the server that gave shownId
        bool sending = false;
        std::optional<TextMaker> waiting;  // the newest one not yet sent
        bool closeWhenSent = false;        // dismissed while its Notify was out
    };
    enum class Bus { Untouched, Connecting, Connected, Unavailable };

    void post(Channel& channel, TextMaker text);
    void connectInBackground();
    void busReady(const QDBusConnection& connection);
    void sendNext(Channel& channel);
    void sendNotify(Channel& channel, const NotificationText& text);
    void sent(Channel& channel);
    void closeShown(Channel& channel);
    void call(const QDBusMessage& message, ReplyHandler onReply);

    BusConnector connectToBus_;
    Bus bus_ = Bus::Untouched;
    QDBusConnection connection_;
    Channel alert_;
    Channel watch_;
};
