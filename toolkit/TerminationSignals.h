// Turns the requests from outside to end the program into a Qt signal on the GUI thread.
#pragma once

#include <QObject>
#include <memory>

// Where the platform has termination signals (Linux: SIGTERM, SIGHUP, SIGINT), each ends the program
// with exit status 0: at once while no event loop could hear it, through Received once this object
// exists. Each platform's implementation is in its own folder (linux/, windows/).
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // The first call of main, before anything else runs: from here on a termination request never
    // kills the program with the platform's default action. Later calls change nothing.
    static void HandleFromStart();

    // From now on the requests arrive as Received, on the thread this object lives in. Where the
    // platform has them (Linux), a session manager's lost connection no longer ends the program, and
    // the X server's ends it with the program's own line. Received
    // asks for the program's end: where the platform has a watchdog (Linux), the process ends a
    // second after it in any case, through the end sequence or, should that not finish, without it.
    TerminationSignals();
    ~TerminationSignals() override;

signals:
    void Received(int signalNumber);

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};
