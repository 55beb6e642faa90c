// The desktop notifications on a private D-Bus session bus (a real
// dbus-daemon started by each test), answered by a notification server that
// the test registers on that bus, or by nobody.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <memory>
#include <utility>

#include "ui/desktop/desktop_notifications.h"

namespace {

const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";

// A session bus of the test's own, with no services to start on demand (a
// notification daemon installed on the machine would otherwise answer).
class PrivateBus {
  public:
    PrivateBus() {
        QFile config(dir_.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write(QStringLiteral("<busconfig><type>session</type>"
                                    "<listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" "
                                    "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>")
                         .arg(dir_.filePath("bus"))
                         .toUtf8());
        config.close();
        // Should the test die, the bus goes with it.
        daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.start("dbus-daemon",
                      {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        while (daemon_.waitForReadyRead(30000) && !daemon_.canReadLine()) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) daemon_.kill();
    }

    static bool installed() { return !QStandardPaths::findExecutable("dbus-daemon").isEmpty(); }
    // Empty when the daemon did not come up.
    QString address() const { return address_; }
    QString dir() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// A connection of the test's own to the bus, dropped with it.
class Connection {
  public:
    Connection(const QString& address, const QString& name)
        : name_(name), bus_(QDBusConnection::connectToBus(address, name)) {}
    ~Connection() { QDBusConnection::disconnectFromBus(name_); }
    QDBusConnection& bus() { return bus_; }
    // A round trip to the bus daemon: what this connection sent before it
    // has been routed.
    void sync() {
        bus_.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"));
    }

  private:
    QString name_;
    QDBusConnection bus_;
};

// A unix socket that takes connections and never says a word.
class SilentBus {
  public:
    explicit SilentBus(const QString& path) : path_(path) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.toUtf8().constData(), sizeof address.sun_path);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0)
            close();
    }
    ~SilentBus() { close(); }

    bool listening() const { return listener_ >= 0; }
    QString address() const { return "unix:path=" + path_; }
    // Takes the first connection that came in.
    bool acceptClient() {
        if (client_ < 0) client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
        return client_ >= 0;
    }
    // Whether the client is still connected: all it sent is read, and it
    // has not hung up.
    bool clientWaiting() {
        char buffer[256];
        ssize_t got;
        while ((got = recv(client_, buffer, sizeof buffer, 0)) > 0) {
        }
        return got < 0 && errno == EAGAIN;
    }
    void close() {
        for (int* fd : {&client_, &listener_})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }

  private:
    QString path_;
    int listener_ = -1;
    int client_ = -1;
};

}  // namespace

// org.freedesktop.Notifications as a server implements it: records every
// Notify and answers it with a fresh id.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
        uint id;
    };

    explicit NotificationServer(const QString& address, QStringList capabilities)
        : connection_(address, "server"), capabilities_(std::move(capabilities)) {}

    bool start() {
        return connection_.bus().registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
               connection_.bus().registerService(kService);
    }

    QList<Call> calls;   // every Notify, in order
    QList<uint> closed;  // every CloseNotification's id, in order

    // Sends a signal as the server, to every listener.
    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
        signal.setArguments(arguments);
        connection_.bus().send(signal);
        connection_.sync();
    }

  public slots:
    QStringList GetCapabilities() { return capabilities_; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        const uint id = replacesId ? replacesId : 41 + calls.size();
        calls.append(
            {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

  private:
    Connection connection_;
    QStringList capabilities_;
};

// Tells when everything sent to the notifier's connection before a marker
// signal has been delivered: deliveries on one connection keep their order.
class Marker : public QObject {
    Q_OBJECT
  public:
    Marker(QDBusConnection client, const QString& address)
        : sender_(address, "marker"), client_(std::move(client)) {
        client_.connect(QString(), "/marker", "test.Marker", "Mark", this, SLOT(mark()));
    }
    ~Marker() override {
        client_.disconnect(QString(), "/marker", "test.Marker", "Mark", this, SLOT(mark()));
    }

    // Waits until what was routed to the client before now has reached it.
    bool settle() {
        const int before = marks_;
        sender_.bus().send(QDBusMessage::createSignal("/marker", "test.Marker", "Mark"));
        return QTest::qWaitFor([&] { return marks_ > before; });
    }

  public slots:
    void mark() { ++marks_; }

  private:
    Connection sender_;
    QDBusConnection client_;
    int marks_ = 0;
};

class DesktopNotificationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<NotificationServer> server_;
    std::unique_ptr<DesktopNotifications> notifier_;
    const QString clientName_ = "client";

    // The program's side, connected to the private bus under a known name.
    DesktopNotifications& notifier() {
        const QString address = bus_->address();
        const QString name = clientName_;
        notifier_ = std::make_unique<DesktopNotifications>(
            [address, name] { return QDBusConnection::connectToBus(address, name); });
        return *notifier_;
    }

    bool startServer(QStringList capabilities = {"actions", "body", "body-markup"}) {
        server_ = std::make_unique<NotificationServer>(bus_->address(), std::move(capabilities));
        return server_->start();
    }

  private slots:
    void init() {
        if (!PrivateBus::installed()) QSKIP("dbus-daemon is not installed (package dbus)");
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY2(!bus_->address().isEmpty(), "the private dbus-daemon did not start");
    }

    void cleanup() {
        notifier_.reset();
        server_.reset();
        QDBusConnection::disconnectFromBus(clientName_);
        bus_.reset();
    }

    void theAlertIsOneCriticalNotificationThatTheNextOneReplaces() {
        QVERIFY(startServer());
        DesktopNotifications& n = notifier();
        n.alertRaised(7, {"Added /w/<b>&", "Added /w/2", "Added /w/3", "Added /w/4", "Added /w/5"});
        QTRY_COMPARE(server_->calls.size(), 1);
        const NotificationServer::Call first = server_->calls[0];
        QCOMPARE(first.appName, QString("Vestrel"));
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.appIcon, QString("example.brenlow.Vestrel"));
        QCOMPARE(first.summary, QString("Vestrel: 7 changes"));
        QCOMPARE(first.body, QString::fromUtf8("Added /w/&lt;b&gt;&amp;\nAdded /w/2\nAdded /w/3\n"
                                               "Added /w/4\nAdded /w/5\n\u2026 and 2 more"));
        QCOMPARE(first.actions, (QStringList{"default", "Show", "show", "Show"}));
        QCOMPARE(first.hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(first.hints.value("urgency").value<uchar>(), uchar(2));
        QCOMPARE(first.hints.value("desktop-entry").toString(), QString("example.brenlow.Vestrel"));
        QCOMPARE(first.hints.value("suppress-sound").toBool(), true);
        QCOMPARE(first.expireTimeout, 0);  // stays until dismissed

        // The notice of a new watch is a notification of its own.
        n.watchStarted(2, {{"/w/gone", "No such file or directory"}});
        QTRY_COMPARE(server_->calls.size(), 2);
        const NotificationServer::Call watch = server_->calls[1];
        QCOMPARE(watch.replacesId, 0u);
        QCOMPARE(watch.summary, QString("Vestrel is watching 2 folders"));
        QCOMPARE(watch.body, QString("Cannot read /w/gone: No such file or directory"));
        QCOMPARE(watch.hints.value("urgency").value<uchar>(), uchar(1));
        QVERIFY(watch.expireTimeout > 0);
        QCOMPARE(watch.actions, QStringList());

        n.alertRaised(1, {"Deleted /w/2"});
        QTRY_COMPARE(server_->calls.size(), 3);
        QCOMPARE(server_->calls[2].replacesId, first.id);
        QCOMPARE(server_->calls[2].summary, QString("Vestrel: 1 change"));
        QCOMPARE(server_->calls[2].body, QString("Deleted /w/2"));
    }

    void aServerWithoutMarkupGetsThePlainText() {
        QVERIFY(startServer({"actions", "body"}));
        notifier().alertRaised(1, {"Added /w/<i>R&D</i>"});
        QTRY_COMPARE(server_->calls.size(), 1);
        QCOMPARE(server_->calls[0].body, QString("Added /w/<i>R&D</i>"));
    }

    void onlyTheAlertsOwnActionsShowTheWindow_data() {
        QTest::addColumn<QString>("notification");  // "alert" or "watch"
        QTest::addColumn<int>("idOffset");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<int>("shows");
        QTest::newRow("Show") << "alert" << 0 << "show" << true << 1;
        QTest::newRow("click on the body") << "alert" << 0 << "default" << true << 1;
        QTest::newRow("some other action") << "alert" << 0 << "open" << true << 0;
        QTest::newRow("another notification") << "alert" << 100 << "show" << true << 0;
        QTest::newRow("the watch notice") << "watch" << 0 << "default" << true << 0;
        QTest::newRow("not from the server") << "alert" << 0 << "show" << false << 0;
    }
    void onlyTheAlertsOwnActionsShowTheWindow() {
        QFETCH(QString, notification);
        QFETCH(int, idOffset);
        QFETCH(QString, action);
        QFETCH(bool, fromServer);
        QFETCH(int, shows);
        QVERIFY(startServer());
        DesktopNotifications& n = notifier();
        QSignalSpy showRequested(&n, &DesktopNotifications::showRequested);
        n.alertRaised(1, {"Added /w/a"});
        n.watchStarted(1, {});
        QTRY_COMPARE(server_->calls.size(), 2);
        Marker marker(QDBusConnection(clientName_), bus_->address());

        const auto byTitle = [&](const QString& start) {
            for (const NotificationServer::Call& call : server_->calls)
                if (call.summary.startsWith(start)) return call.id;
            return 0u;
        };
        const uint id = (notification == "alert" ? byTitle("Vestrel:") : byTitle("Vestrel is"));
        const QVariantList arguments{id + idOffset, action};
        if (fromServer) {
            server_->emitSignal("ActionInvoked", arguments);
        } else {
            Connection stranger(bus_->address(), "stranger");
            QDBusMessage signal =
                QDBusMessage::createSignal(kPath, "org.freedesktop.Notifications", "ActionInvoked");
            signal.setArguments(arguments);
            stranger.bus().send(signal);
            stranger.sync();
        }
        QVERIFY(marker.settle());
        QCOMPARE(showRequested.count(), shows);
    }

    void aClosedAlertIsNotReplacedButANewOneIsShown() {
        QVERIFY(startServer());
        DesktopNotifications& n = notifier();
        n.alertRaised(1, {"Added /w/a"});
        QTRY_COMPARE(server_->calls.size(), 1);
        Marker marker(QDBusConnection(clientName_), bus_->address());
        server_->emitSignal("NotificationClosed", {server_->calls[0].id, 2u});
        QVERIFY(marker.settle());

        n.alertRaised(1, {"Added /w/b"});
        QTRY_COMPARE(server_->calls.size(), 2);
        QCOMPARE(server_->calls[1].replacesId, 0u);
    }

    // Reactivate dismisses the alert: its notification is closed, and one
    // still on its way is never shown; the next alert is a new notification.
    void aDismissedAlertIsClosed_data() {
        QTest::addColumn<bool>("whileSending");
        QTest::newRow("shown") << false;
        QTest::newRow("a newer one on its way") << true;
    }
    void aDismissedAlertIsClosed() {
        QFETCH(bool, whileSending);
        QVERIFY(startServer());
        DesktopNotifications& n = notifier();
        n.alertRaised(1, {"Added /w/a"});
        n.watchStarted(1, {});
        QTRY_COMPARE(server_->calls.size(), 2);
        const uint alertId = server_->calls[0].id;
        if (whileSending) n.alertRaised(2, {"Added /w/b", "Added /w/c"});
        n.alertDismissed();
        QTRY_COMPARE(server_->closed, QList<uint>{alertId});
        QCOMPARE(server_->calls.size(), 2);  // the watch notice stays

        n.alertDismissed();  // nothing left to close
        n.alertRaised(1, {"Added /w/d"});
        QTRY_COMPARE(server_->calls.size(), 3);
        QCOMPARE(server_->calls.last().replacesId, 0u);
        QCOMPARE(server_->closed.size(), 1);
    }

    void aDismissalBeforeTheBusIsReachedSendsNothing() {
        QVERIFY(startServer());
        DesktopNotifications& n = notifier();
        n.alertRaised(1, {"Added /w/a"});
        n.alertDismissed();
        n.watchStarted(1, {});
        QTRY_COMPARE(server_->calls.size(), 1);
        QCOMPARE(server_->calls[0].summary, QString("Vestrel is watching 1 folder"));
        QVERIFY(server_->closed.isEmpty());
    }

    void withNoServerNothingIsSentAndALaterServerGetsTheNextAlert() {
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start("dbus-monitor",
                      {"--address", bus_->address(), "interface='org.freedesktop.Notifications'",
                       "type='error'"});
        QVERIFY(monitor.waitForStarted());
        QByteArray seen;
        const auto watched = [&] { return seen += monitor.readAll(); };
        QTRY_VERIFY(watched().contains("NameAcquired"));  // the monitor is in place

        DesktopNotifications& n = notifier();
        n.alertRaised(1, {"Added /w/unseen"});
        QTRY_VERIFY(watched().contains("org.freedesktop.DBus.Error.ServiceUnknown"));

        QVERIFY(startServer());
        n.alertRaised(1, {"Added /w/seen"});
        QTRY_COMPARE(server_->calls.size(), 1);
        QCOMPARE(server_->calls[0].body, QString("Added /w/seen"));
        QCOMPARE(watched().count("member=Notify"), 1);
        monitor.terminate();
        monitor.waitForFinished();
    }

    // A bus that takes the connection and never answers its greeting: libdbus
    // then waits without end. Had the notifier connected on this thread, the
    // test would never get past alertRaised.
    void aBusThatHangsHoldsNothingUp() {
        SilentBus silent(bus_->dir() + "/silent");
        QVERIFY(silent.listening());
        std::atomic<int> connects = 0;
        auto n = std::make_unique<DesktopNotifications>([&connects, &silent] {
            ++connects;
            return QDBusConnection::connectToBus(silent.address(), "silent");
        });
        QCoreApplication::processEvents();
        QCOMPARE(connects.load(), 0);  // nothing to send yet, so the bus is left alone

        n->alertRaised(1, {"Added /w/a"});
        n->watchStarted(1, {});
        QTRY_VERIFY(silent.acceptClient());  // the event loop runs meanwhile
        QVERIFY2(silent.clientWaiting(), "the client hung up");
        QCOMPARE(connects.load(), 1);

        // The bus goes away, and with it the connection being made.
        silent.close();
        n.reset();
        QDBusConnection::disconnectFromBus("silent");
    }
};

QTEST_GUILESS_MAIN(DesktopNotificationsTest)
#include "tst_desktop_notifications.moc"
