// Turns the POSIX termination signals (SIGTERM, SIGHUP, SIGINT) into a Qt signal on the GUI thread.
#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int HandledSignals[] = { SIGTERM, SIGHUP, SIGINT };
// How long the event loop has to take up a signal, and then the end sequence to finish, before
// the process ends without them: a loop blocked inside a call that never returns (a window system
// that stopped answering, a thread that could not start) must not leave the program deaf to being
// ended. Together they stay within two seconds.
constexpr unsigned WatchdogSeconds = 1;

// A signal handler may do almost nothing safely: these are plain flags and a pipe, set up before
// the handlers and only read or written with async-signal-safe calls in them.
int pipeEnds[2] = { -1, -1 };
volatile sig_atomic_t readerAttached = 0;
volatile sig_atomic_t watchdogArmed = 0;

void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    // Nothing of the program needs an orderly end before the event loop can hear the request.
    if (!readerAttached)
        ::_exit(0);
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    if (!watchdogArmed) {
        watchdogArmed = 1;
        ::alarm(WatchdogSeconds);
    }
    errno = savedErrno;
}

void OnWatchdog(int)
{
    if (watchdogArmed)
        ::_exit(0);
    // An alarm the program did not ask for keeps its default effect.
    ::signal(SIGALRM, SIG_DFL);
    ::raise(SIGALRM);
}

void Install(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int blocked : HandledSignals)
        sigaddset(&action.sa_mask, blocked);
    sigaddset(&action.sa_mask, SIGALRM);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

bool InheritedIgnored(int signalNumber)
{
    struct sigaction current = {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

struct TerminationSignals::Platform {
    QSocketNotifier* notifier = nullptr;
};

void TerminationSignals::HandleFromStart()
{
    static bool handled = false;
    if (handled)
        return;
    handled = true;
    // A write to a closed pipe or socket (standard error into a pipe whose reader has gone, say)
    // fails with EPIPE, which the program can live with, instead of ending it.
    ::signal(SIGPIPE, SIG_IGN);
    // Without a pipe the handler still ends the program at once, with status 0.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    Install(SIGALRM, OnWatchdog);
    for (const int signalNumber : HandledSignals) {
        // A hangup or interrupt its starter chose to ignore (nohup, a background job) stays ignored.
        if (signalNumber != SIGTERM && InheritedIgnored(signalNumber))
            continue;
        Install(signalNumber, OnTerminationSignal);
    }
}

TerminationSignals::TerminationSignals()
    : platform_(std::make_unique<Platform>())
{
    HandleFromStart();
    if (pipeEnds[0] < 0)
        return;
    platform_->notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(platform_->notifier, &QSocketNotifier::activated, this, [this] {
        // The loop has answered: the end sequence, which talks to the window system in turn, has
        // its own second from now.
        watchdogArmed = 1;
        ::alarm(WatchdogSeconds);
        char bytes[16];
        ssize_t count = 0;
        while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < count; ++i)
                emit Received(bytes[i]);
    });
    readerAttached = 1;
}

TerminationSignals::~TerminationSignals()
{
    // The windows are gone by now (the application destroys them first), and with no reader left a
    // signal ends the program at once again: what remains of the end needs no watchdog.
    readerAttached = 0;
    watchdogArmed = 0;
    ::alarm(0);
}
