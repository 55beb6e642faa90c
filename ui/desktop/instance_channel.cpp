#include "ui/desktop/instance_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTimer>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
// How long either side waits for the other.
constexpr int kWaitMs = 1000;
// Connections beyond this many at once are dropped unread.
constexpr int kMaxPeers = 4;

// Whether the process at the other end of the socket runs as this user: the
// socket's permissions already keep others out; this holds should they not.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

}  // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::takeConnections);
}

bool InstanceChannel::listen(const QString& path) {
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

bool InstanceChannel::askToShow(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kWaitMs) || !peerIsThisUser(socket)) return false;
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(kWaitMs);
    socket.abort();
    return sent;
}

void InstanceChannel::takeConnections() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        peer->setParent(this);
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (findChildren<QLocalSocket*>().size() > kMaxPeers || !peerIsThisUser(*peer)) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readRequest(peer); });
        // A peer that never finishes its line is not waited for.
        QTimer::singleShot(kWaitMs, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        readRequest(peer);  // the line may be there already
    }
}

void InstanceChannel::readRequest(QLocalSocket* peer) {
    if (peer->bytesAvailable() < kShowRequest.size()) return;
    const bool shown = peer->read(kShowRequest.size()) == kShowRequest;
    // One request per connection; whatever follows it is not read.
    peer->abort();
    peer->deleteLater();
    if (shown) emit showRequested();
}
