// Turns the termination signals (SIGTERM, SIGHUP, SIGINT) into a Qt signal on the GUI thread.
#pragma once

#include <QObject>

class QSocketNotifier;

// A signal handler may do almost nothing safely: ours writes one byte into a pipe, and the
// event loop reads it. Windows has no such signals: there this object ends the program at once
// when the session ends, and never fires. Each platform's implementation is in its own folder
// (linux/, windows/).
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;

signals:
    void Received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
};
