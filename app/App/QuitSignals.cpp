/*
 * Carries termination signals from handler context into Qt's event loop through a process-wide
 * pipe. install() opens the pipe and watches its read end before it registers any handler, and
 * drain() turns each byte back into a signal number. The destructor restores default handling
 * first and closes the pipe last.
 */
#include "app/App/QuitSignals.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvantis
{

namespace
{

constexpr std::array quitSignalNumbers { SIGTERM, SIGINT, SIGHUP };

// One pipe for the whole process: signal handlers are process-wide too.
int pipeEnds[2] = { -1, -1 };

extern "C" void forwardQuitSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

}

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
}

QuitSignals::~QuitSignals()
{
    if (!notifier_) {
        return;
    }
    struct sigaction restore {
    };
    restore.sa_handler = SIG_DFL;
    sigemptyset(&restore.sa_mask);
    for (int number : quitSignalNumbers) {
        ::sigaction(number, &restore, nullptr);
    }
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

bool QuitSignals::install()
{
    // Repeating the call on the installed object gives true; a second object gets false, as the
    // pipe is taken.
    if (notifier_ || pipeEnds[0] >= 0) {
        return notifier_ != nullptr;
    }
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {
    };
    action.sa_handler = forwardQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (int number : quitSignalNumbers) {
        // sigaction() stands first so that one failure does not skip the remaining signals.
        installed = ::sigaction(number, &action, nullptr) == 0 && installed;
    }
    return installed;
}

void QuitSignals::drain()
{
    unsigned char bytes[16];
    for (;;) {
        // The pipe is non-blocking, so once empty it returns -1 and ends the loop.
        const auto count = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (count <= 0) {
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            emit quitRequested(bytes[i]);
        }
    }
}

}
