#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// How a second copy of the program reaches the running one: a local socket
// beside the single-instance lock, open to this user only, on which one fixed
// line asks the running copy to bring its window to the front. Anything else
// arriving there is dropped.
class InstanceChannel : public QObject {
    Q_OBJECT
  public:
    explicit InstanceChannel(QObject* parent = nullptr);

    // Listens at the path, replacing a socket that a crashed copy left
    // behind: the caller holds the single-instance lock. False when no socket
    // can be made there; the program then runs without one.
    bool listen(const QString& path);

    // From a second copy: sends the request to the copy listening at the
    // path. Gives up after a short while when nobody takes it, so a copy that
    // hangs cannot hold up the one asking. True when the request went out.
    static bool askToShow(const QString& path);

  signals:
    // A second copy asked for the window.
    void showRequested();

  private:
    void takeConnections();
    void readRequest(QLocalSocket* peer);

    QLocalServer server_;
};
