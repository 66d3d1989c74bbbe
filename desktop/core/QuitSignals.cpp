#include "core/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Core
{

namespace
{

const int QuitSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is read on the GUI thread, [1] written by the handler.
int signalSockets[2] = {-1, -1};
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

// Which of the signals have the handler; a signal that was ignored keeps being ignored.
volatile sig_atomic_t handledSignals[std::size(QuitSignalNumbers)] = {};

void OnQuitSignal(int signal)
{
    const int savedErrno = errno;
    int expected = 0;
    receivedSignal.compare_exchange_strong(expected, signal);
    // The quit is under way: the next of the signals ends the program at once, so that a quit
    // that hangs can still be forced.
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(QuitSignalNumbers); ++i)
    {
        if (handledSignals[i])
            sigaction(QuitSignalNumbers[i], &action, nullptr);
    }
    // Non-blocking: when the socket is full, a quit is on its way already.
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalSockets[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    if (signalSockets[0] < 0)
        return;
    notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::OnSignalPending);
}

QuitSignals::~QuitSignals() = default;

bool QuitSignals::Install()
{
    if (signalSockets[0] >= 0)
        return true;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
    {
        signalSockets[0] = signalSockets[1] = -1;
        return false;
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnQuitSignal;
    // The rest of the program goes on as if nothing came: interrupted calls resume.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : QuitSignalNumbers)
        sigaddset(&action.sa_mask, signal);
    bool installed = true;
    for (std::size_t i = 0; i < std::size(QuitSignalNumbers); ++i)
    {
        const int signal = QuitSignalNumbers[i];
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        handledSignals[i] = 1;
        if (sigaction(signal, &action, nullptr) != 0)
        {
            handledSignals[i] = 0;
            installed = false;
        }
    }
    return installed;
}

int QuitSignals::Received()
{
    return receivedSignal.load();
}

void QuitSignals::OnSignalPending()
{
    // Several signals may have come since the last look: one quit answers them all.
    char bytes[64];
    bool pending = false;
    while (read(signalSockets[0], bytes, sizeof(bytes)) > 0)
        pending = true;
    if (pending)
        emit Sig_QuitRequested(Received());
}

} // namespace Core
