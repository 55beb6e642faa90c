#include "ui/desktop/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QThread>
#include <memory>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = kService;
const QString kAppName = QStringLiteral("Vestrel");
const QString kDesktopEntry = QStringLiteral("example.brenlow.Vestrel");

constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;
constexpr int kWatchNoticeMilliseconds = 10000;

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

bool isReply(const QDBusMessage& message) {
    return message.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

DesktopNotifications::DesktopNotifications(BusConnector connectToBus, QObject* parent)
    : QObject(parent),
      connectToBus_(std::move(connectToBus)),
      connection_(QString()),
      alert_(Style{kCritical,
                   0,
                   {QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("show"),
                    QStringLiteral("Show")}}),
      watch_(Style{kNormal, kWatchNoticeMilliseconds, {}}) {}

QDBusConnection DesktopNotifications::sessionBus() {
    return QDBusConnection::sessionBus();
}

void DesktopNotifications::alertRaised(std::size_t changeCount,
                                       const std::vector<std::string>& firstLines) {
    post(alert_, [changeCount, firstLines](bool markup) {
        return alertNotificationText(changeCount, firstLines, markup);
    });
}

void DesktopNotifications::alertDismissed() {
    alert_.waiting.reset();
    if (alert_.sending) {
        alert_.closeWhenSent = true;  // the one out now is closed, or never shown
        return;
    }
    closeShown(alert_);
}

void DesktopNotifications::watchStarted(int folderCount,
                                        const std::vector<vestrel::UnreadableFolder>& unreadable) {
    post(watch_, [folderCount, unreadable](bool markup) {
        return watchNotificationText(folderCount, unreadable, markup);
    });
}

void DesktopNotifications::post(Channel& channel, TextMaker text) {
    if (bus_ == Bus::Unavailable) return;
    channel.waiting = std::move(text);
    channel.closeWhenSent = false;
    if (bus_ == Bus::Untouched) connectInBackground();
    if (bus_ == Bus::Connected) sendNext(channel);
}

// Connecting waits for the bus's greeting, without end on a bus that takes
// the connection and never answers, so it happens on a thread of its own.
void DesktopNotifications::connectInBackground() {
    bus_ = Bus::Connecting;
    auto connection = std::make_shared<QDBusConnection>(QString());
    QThread* thread =
        QThread::create([connect = connectToBus_, connection] { *connection = connect(); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, connection] { busReady(*connection); });
    thread->start();
}

void DesktopNotifications::busReady(const QDBusConnection& connection) {
    if (!connection.isConnected()) {
        bus_ = Bus::Unavailable;
        alert_.waiting.reset();
        watch_.waiting.reset();
        return;
    }
    connection_ = connection;
    // No sender in the match: naming the service would make QtDBus look up
    // its owner with a blocking call. Signals are told apart by id and sender.
    connection_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    connection_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    bus_ = Bus::Connected;
    sendNext(alert_);
    sendNext(watch_);
}

// One call at a time per channel, so that each notification knows the id of
// the one it replaces. The capabilities are asked every time: they say
// whether the body is read as markup, and a failure means no server.
void DesktopNotifications::sendNext(Channel& channel) {
    if (channel.sending || !channel.waiting) return;
    channel.sending = true;
    TextMaker text = std::move(*channel.waiting);
    channel.waiting.reset();
    call(methodCall(QStringLiteral("GetCapabilities")),
         [this, &channel, text](const QDBusMessage& reply) {
             // Dismissed meanwhile: the alert is not shown at all.
             if (isReply(reply) && !channel.closeWhenSent) {
                 const QStringList capabilities = reply.arguments().value(0).toStringList();
                 sendNotify(channel, text(capabilities.contains(QStringLiteral("body-markup"))));
             } else {
                 sent(channel);
             }
         });
}

void DesktopNotifications::sendNotify(Channel& channel, const NotificationText& text) {
    QDBusMessage notify = methodCall(QStringLiteral("Notify"));
    // The program plays its own alarm: a server's sound on top would be a second one.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(channel.style.urgency)},
                            {QStringLiteral("desktop-entry"), kDesktopEntry},
                            {QStringLiteral("suppress-sound"), true}};
    notify << kAppName << channel.shownId << kDesktopEntry << text.summary << text.body
           << channel.style.actions << hints << channel.style.expireMilliseconds;
    call(notify, [this, &channel](const QDBusMessage& reply) {
        if (isReply(reply)) {
            channel.shownId = reply.arguments().value(0).toUInt();
            channel.server = reply.service();
        }
        sent(channel);
    });
}

void DesktopNotifications::sent(Channel& channel) {
    channel.sending = false;
    if (std::exchange(channel.closeWhenSent, false)) closeShown(channel);
    sendNext(channel);
}

// The server answers CloseNotification with NotificationClosed; the id is
// forgotten now, so the next one is a new notification, not a replacement.
void DesktopNotifications::closeShown(Channel& channel) {
    if (bus_ != Bus::Connected || channel.shownId == 0) return;
    QDBusMessage close = methodCall(QStringLiteral("CloseNotification"));
    close << std::exchange(channel.shownId, 0u);
    call(close, [](const QDBusMessage&) {});
}

void DesktopNotifications::call(const QDBusMessage& message, ReplyHandler onReply) {
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, onReply = std::move(onReply)] {
                watcher->deleteLater();
                onReply(watcher->reply());
            });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action,
                                           const QDBusMessage& signal) {
    const bool ours = id != 0 && id == alert_.shownId && signal.service() == alert_.server;
    if (ours && (action == QLatin1String("show") || action == QLatin1String("default")))
        emit showRequested();
}

void DesktopNotifications::onNotificationClosed(uint id, uint, const QDBusMessage& signal) {
    for (Channel* channel : {&alert_, &watch_})
        if (id != 0 && id == channel->shownId && signal.service() == channel->server)
            channel->shownId = 0;
}
