#include "platform/qt/QtTerminationSignals.h"

#include "platform/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::platform {

namespace {

// The write end, for the signal handler; only async-signal-safe calls there.
int signalWriteFd = -1;
int signalReadFd = -1;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalWriteFd, &byte, 1);
    errno = saved;
}

} // namespace

QtTerminationSignals::QtTerminationSignals(std::function<void()> onTerminate) : onTerminate_(std::move(onTerminate))
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        qCWarning(lcPlatform, "no socket pair for termination signals: %s", strerror(errno));
        return;
    }
    signalWriteFd = fds[0];
    signalReadFd = fds[1];
    notifier_ = std::make_unique<QSocketNotifier>(signalReadFd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char bytes[16];
        while (::read(signalReadFd, bytes, sizeof bytes) > 0) {
        }
        if (onTerminate_)
            onTerminate_();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QtTerminationSignals::~QtTerminationSignals()
{
    if (!notifier_)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    notifier_.reset();
    ::close(signalWriteFd);
    ::close(signalReadFd);
    signalWriteFd = -1;
    signalReadFd = -1;
}

} // namespace korvane::platform
