// The channel between two copies of the program, over a real local socket.
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "ui/desktop/instance_channel.h"

namespace {

// A peer that writes the bytes and waits until the channel hangs up on it.
void sendAndWaitForHangUp(const QString& path, const QByteArray& bytes) {
    QLocalSocket peer;
    peer.connectToServer(path);
    QVERIFY(peer.waitForConnected());
    // An empty array puts nothing on the socket, so for the "nothing" row the peer is merely
    // connected and silent.
    peer.write(bytes);
    peer.flush();
    // The channel lives in this same thread and can act only while the event loop runs.
    // QTRY_COMPARE runs the loop between its looks at the state; a plain compare would come too
    // early.
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
}

}  // namespace

// Runs a real InstanceChannel on a socket in a fresh directory and talks to it from the same
// thread, through askToShow or bare QLocalSocket peers. A request has arrived once showRequested
// is counted, which takes a turn of the event loop, hence the QTRY checks. Bad peers are followed
// by a good request on the same channel, to show that it still serves.
class InstanceChannelTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Runs before each test and each data row. Replacing the old directory deletes it with its
        // files, so nothing exists at path_ when a test starts.
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath("Vestrel.socket");
    }

    void theRequestOfASecondCopyAsksForTheWindow() {
        InstanceChannel channel;
        QSignalSpy asked(&channel, &InstanceChannel::showRequested);
        QVERIFY(channel.listen(path_));
        QVERIFY(InstanceChannel::askToShow(path_));
        QTRY_COMPARE(asked.count(), 1);
        QVERIFY(InstanceChannel::askToShow(path_));
        QTRY_COMPARE(asked.count(), 2);
    }

    void onlyItsUserMayReachIt() {
        InstanceChannel channel;
        QVERIFY(channel.listen(path_));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(path_).permissions() & others, QFileDevice::Permissions());
    }

    void anythingElseIsDroppedAndTheChannelGoesOn_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("part of the request") << QByteArray("sho");
        QTest::newRow("the request without its line end") << QByteArray("show");
        QTest::newRow("another word") << QByteArray("SHOW\n");
        // The length is given because the first byte is zero: without it the array would end there
        // and be empty.
        QTest::newRow("binary") << QByteArray("\0\xff\n\r\n", 5);
        QTest::newRow("a megabyte") << QByteArray(1024 * 1024, 'x');
    }

    void anythingElseIsDroppedAndTheChannelGoesOn() {
        QFETCH(QByteArray, bytes);
        InstanceChannel channel;
        QSignalSpy asked(&channel, &InstanceChannel::showRequested);
        QVERIFY(channel.listen(path_));
        sendAndWaitForHangUp(path_, bytes);
        // Checked only after the hang-up, when the channel is done with these bytes; earlier, a
        // count of 0 would prove nothing.
        QCOMPARE(asked.count(), 0);
        QVERIFY(InstanceChannel::askToShow(path_));
        QTRY_COMPARE(asked.count(), 1);
    }

    void aCrowdOfSilentPeersIsHungUpOn() {
        InstanceChannel channel;
        QSignalSpy asked(&channel, &InstanceChannel::showRequested);
        QVERIFY(channel.listen(path_));
        std::vector<std::unique_ptr<QLocalSocket>> crowd;
        for (int i = 0; i < 50; ++i) {
            crowd.push_back(std::make_unique<QLocalSocket>());
            crowd.back()->connectToServer(path_);
            QVERIFY(crowd.back()->waitForConnected());
        }
        // The vector keeps the sockets alive and nothing here closes them, so a disconnect can
        // only come from the other end.
        for (const auto& peer : crowd) QTRY_COMPARE(peer->state(), QLocalSocket::UnconnectedState);
        QVERIFY(InstanceChannel::askToShow(path_));
        QTRY_COMPARE(asked.count(), 1);
    }

    void aSocketLeftByACrashedCopyIsReplaced() {
        {
            QLocalServer crashed;  // a listening socket whose owner never closes it
            QVERIFY(crashed.listen(path_));
            QVERIFY(QFile::exists(path_));
            InstanceChannel channel;
            QSignalSpy asked(&channel, &InstanceChannel::showRequested);
            // The old server still holds the path here. The count of 1 below shows that the
            // request reaches the new channel and not the old server.
            QVERIFY(channel.listen(path_));
            QVERIFY(InstanceChannel::askToShow(path_));
            QTRY_COMPARE(asked.count(), 1);
        }
        QFile stale(path_);  // any file at all
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        InstanceChannel channel;
        QVERIFY(channel.listen(path_));
    }

    void askingWhenNobodyListensEndsWithoutAnswer() {
        QVERIFY(!InstanceChannel::askToShow(path_));
        QFile stale(path_);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(!InstanceChannel::askToShow(path_));
        // A copy that listens but never reads: the request waits in the socket.
        QFile::remove(path_);
        // QLocalServer refuses a path that already exists, hence the removal first. No event loop
        // runs between listen and askToShow, so true means sent, not read.
        QLocalServer hung;
        QVERIFY(hung.listen(path_));
        QVERIFY(InstanceChannel::askToShow(path_));
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

QTEST_MAIN(InstanceChannelTest)
#include "tst_instance_channel.moc"
