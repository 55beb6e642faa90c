#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the user-interface thread: the
// handler only writes the signal's number to a pipe, which a socket notifier
// reads. A signal ignored when the program started (under nohup, say) stays
// ignored. One object for the program's whole life.
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  signals:
    void received(int signal);

  private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};
