// Turns the POSIX termination signals into a Qt signal on the GUI thread, and lost connections into ends.
#include "TerminationSignals.h"

#include "ProgramEnd.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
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

// The session manager's connection broke (it was killed, say). libICE's own handler would end the
// program with exit status 1; the game plays on instead, as it does when its session bus goes, and
// the session's end is then what the desktop does without a session manager. The dead connection's
// descriptor, which stays readable at its end of file and would keep Qt's notifier of it busy, is
// replaced by one that never becomes readable: a pipe whose writing end is kept and never written.
// The connection is an IceConn, an opaque pointer; its descriptor comes from libICE's
// IceConnectionNumber.
int (*iceConnectionNumber)(void*) = nullptr;

void OnSessionManagerLost(void* connection)
{
    int ends[2];
    if (!iceConnectionNumber || ::pipe2(ends, O_CLOEXEC) != 0)
        return;
    ::dup3(ends[0], iceConnectionNumber(connection), O_CLOEXEC);
    ::close(ends[0]);
}

// The X server's connection broke. Qt's handler and Xlib's own would end the program with two or
// three lines of theirs; the program's one line says it instead, naming memory where that is what
// the connection ran out of.
int OnDisplayLost(void*)
{
    if (errno == ENOMEM)
        ProgramEnd::OutOfMemory();
    ProgramEnd::WithLine("cannot go on: the connection to the X11 display was lost");
}

// The libraries of the session manager's protocol and of X11 come with Qt's X11 plugin, when it is
// loaded: the handlers are set in them then, and nothing is loaded for them otherwise (on Wayland,
// say). Their types are the libraries' own, with the connection and display as opaque pointers.
void HandleLostConnections()
{
    if (void* ice = ::dlopen("libICE.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        using Handler = void (*)(void*);
        iceConnectionNumber = reinterpret_cast<int (*)(void*)>(::dlsym(ice, "IceConnectionNumber"));
        if (const auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(ice, "IceSetIOErrorHandler")))
            set(OnSessionManagerLost);
    }
    if (void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        using Handler = int (*)(void*);
        if (const auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetIOErrorHandler")))
            set(OnDisplayLost);
    }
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
    // Whatever its starter blocked, the signals the program relies on reach it: the termination
    // signals and the watchdog's alarm (threads made later inherit this mask).
    sigset_t relied;
    sigemptyset(&relied);
    for (const int signalNumber : HandledSignals)
        sigaddset(&relied, signalNumber);
    sigaddset(&relied, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &relied, nullptr);
    // The program writes no file; a write past a limit on file sizes (standard error into a file, say)
    // fails with EFBIG, which it can live with, instead of ending it.
    ::signal(SIGXFSZ, SIG_IGN);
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
    HandleLostConnections();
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
