// Alerts pushed through the outbox by Qt Network to a small HTTP server of
// the test's own on 127.0.0.1, and "Send test" through the same client.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/posix_file_system.h"
#include "tests/support/change_records.h"
#include "ui/push/push_delivery.h"

namespace {

struct Received {
    QByteArray head;  // request line and headers
    QByteArray body;
};

// Answers each POST with the next status given (200 once they run out).
class LittleHttpServer : public QObject {
  public:
    // With no port given the system picks a free one, so the address is known only once the server
    // exists; port() tells it.
    LittleHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

    std::deque<QByteArray> statuses;
    QList<Received> received;

  private:
    // A request may arrive in pieces, so the bytes are gathered per socket until the head and the
    // whole body are there. Until then the function returns and waits for the next readyRead.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        // "content-length:" is 15 characters long, so mid(15) is the value. Without such a header
        // the length stays 0 and the request ends with its head.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < headEnd + 4 + length) return;
        received.append({head, buffer.mid(headEnd + 4, length)});
        // buffer refers to the entry removed here and must not be used after this line.
        buffers_.remove(socket);
        QByteArray status = "200 OK";
        if (!statuses.empty()) {
            status = statuses.front();
            statuses.pop_front();
        }
        // The connection closes after one answer, so a repeated attempt comes in on a new socket
        // with an empty buffer.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// Collects messages under a lock, so they may be added on one thread while the test reads on
// another; lines() returns a copy, not a view of the list.
class Said {
  public:
    void add(const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.append(QString::fromStdString(line));
    }
    QStringList lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    QStringList lines_;
};

std::shared_ptr<vestrel::ChangeRecords> report(std::initializer_list<std::string_view> texts) {
    return vestrel::testing::changesOfLines(texts);
}

// A settings file, a server and the delivery over a fresh outbox.
struct Setup {
    // Declared first because the settings and outbox paths below are built from it.
    QTemporaryDir dir;
    LittleHttpServer server;
    QString settings = dir.filePath("vestrel.INI");
    QString outbox = dir.filePath("state/vestrel/outbox");
    Said told, noted;
    // Declared last and so destroyed first: its callbacks write to told and noted through this,
    // which must still exist while it shuts down. For the same reason a Setup must stay where it
    // was built.
    std::unique_ptr<PushDelivery> push;

    // Writes opts under [Opts] and sets the mode before the delivery is created. The address needs
    // the server's port, so the tests add PushUrl to the file afterwards.
    explicit Setup(const QByteArray& opts, mode_t mode = 0600) {
        QFile file(settings);
        file.open(QIODevice::WriteOnly);
        file.write("[Opts]\n" + opts);
        file.close();
        ::chmod(QFile::encodeName(settings).constData(), mode);
        push = std::make_unique<PushDelivery>(
            settings.toStdString(), std::make_shared<vestrel::PosixFileSystem>(),
            PushDelivery::Options{.outboxFolder = outbox,
                                  .note = [this](const std::string& line) { noted.add(line); },
                                  .tell = [this](const std::string& line) { told.add(line); }});
    }
    QByteArray url(const char* path) const {
        return "http://127.0.0.1:" + QByteArray::number(server.port()) + path;
    }
    QStringList waiting() const { return QDir(outbox).entryList(QDir::Files); }
};

}  // namespace

class PushDeliveryTest : public QObject {
    Q_OBJECT

  private slots:
    void anAlertIsPostedInTheNtfyFormAndLeavesTheOutbox() {
        Setup s("");
        QFile file(s.settings);
        file.open(QIODevice::WriteOnly);
        // Written after the delivery was created, so the test passes only if the address is read
        // from the file later than that.
        file.write("[Opts]\nPushUrl=" + s.url("/topic?auth=secret") + "\n");
        file.close();
        QSignalSpy waiting(s.push.get(), &PushDelivery::waitingChanged);
        // The first post fails with 500 and the second gets the default 200, so two requests must
        // arrive; the long timeout leaves room for the pause before the retry.
        s.server.statuses = {"500 Internal Server Error"};
        s.push->alertRaised({"/w/"}, report({"Added /w/a.txt", "Deleted /w/b"}));
        QTRY_COMPARE_WITH_TIMEOUT(s.server.received.size(), 2, 15000);
        for (const Received& got : s.server.received) {
            QVERIFY2(got.head.startsWith("POST /topic?auth=secret HTTP/1.1\r\n"), got.head);
            for (const char* header : {"Title: Vestrel: 2 changes", "Priority: high",
                                       "Tags: warning", "Content-Type: text/plain; charset=utf-8"})
                QVERIFY2(got.head.contains(header), header);
            QCOMPARE(got.body, QByteArray("Added /w/a.txt\nDeleted /w/b\n"));
        }
        // The emptiness check comes first because last() needs at least one signal; the final
        // count reported has to be 0.
        QTRY_VERIFY(!waiting.isEmpty() && waiting.last().at(0).toInt() == 0);
        QCOMPARE(s.waiting(), QStringList());
        QCOMPARE(s.push->waiting(), 0);
        QCOMPARE(s.told.lines(), QStringList());
    }

    // A 404 is final, unlike the 500 above: one request, no retry and an empty outbox. The message
    // keeps scheme, host, port and path, but neither the user and password nor the query.
    void aRefusedAlertIsGivenUpWithoutShowingItsSecrets() {
        Setup s("PushFormat=json\n");
        QFile file(s.settings);
        file.open(QIODevice::Append);
        file.write("PushUrl=http://user:pw@127.0.0.1:" + QByteArray::number(s.server.port()) +
                   "/hook?token=secret\n");
        file.close();
        s.server.statuses = {"404 Not Found"};
        s.push->alertRaised({"/w/"}, report({"Added /w/a"}));
        QTRY_COMPARE(s.noted.lines().size(), 1);
        const QString line =
            "an alert was not sent to http://127.0.0.1:" + QString::number(s.server.port()) +
            "/hook: 404 Not Found; given up";
        QCOMPARE(s.noted.lines(), QStringList{line});
        QCOMPARE(s.told.lines(), QStringList{line});
        QCOMPARE(s.server.received.size(), 1);
        QVERIFY(s.server.received[0].head.contains("Content-Type: application/json"));
        QVERIFY(s.server.received[0].body.contains(
            "\"records\":[{\"kind\":\"Added\",\"path\":\"/w/a\",\"slot\":1}]"));
        QCOMPARE(s.waiting(), QStringList());
    }

    void anAddressFromAFileOthersMayWriteIsNotUsed() {
        // Mode 0620 lets the group write to the file, and appending the address does not change
        // the mode.
        Setup s("", 0620);
        QFile file(s.settings);
        file.open(QIODevice::Append);
        file.write("PushUrl=" + s.url("/t") + "\n");
        file.close();
        s.push->alertRaised({}, report({"Added /w/a"}));
        // The second alert is refused for the same reason, yet the reason is told once.
        s.push->alertRaised({}, report({"Added /w/b"}));
        QVERIFY(s.push->finishKeeping(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
        QCOMPARE(s.told.lines(), QStringList{"the alert was not pushed: " + s.settings +
                                             " can be written by group or others"});
        // Gives a request sent by mistake time to arrive; without the wait a count of 0 would
        // prove little.
        QTest::qWait(200);
        QCOMPARE(s.server.received.size(), 0);
    }

    // Once, outside the outbox, whatever the answer.
    void sendTestTellsTheAnswer() {
        Setup s("");
        QString shown;
        // The address is passed in directly, as the settings file holds none. shown is captured by
        // reference and is filled while QTRY_COMPARE runs the event loop.
        s.push->sendTest(s.url("/t").toStdString(), "ntfy",
                         [&](const QString& text) { shown = text; });
        QTRY_COMPARE(shown, QString("Sent: 200 OK"));
        QVERIFY(s.server.received[0].body.startsWith("Vestrel: test from "));
        // A port nobody listens on: one that was free a moment ago.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        // Cleared so that the first answer cannot be taken for the second.
        shown.clear();
        s.push->sendTest("http://127.0.0.1:" + std::to_string(port) + "/t", "json",
                         [&](const QString& text) { shown = text; });
        QTRY_COMPARE(shown, QString("Not sent: connection refused"));
        QCOMPARE(s.waiting(), QStringList());
    }
};

QTEST_MAIN(PushDeliveryTest)
#include "tst_push_delivery.moc"
