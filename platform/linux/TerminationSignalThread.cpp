#include "platform/linux/TerminationSignalThread.h"

#include "platform/ThreadName.h"

#include <pthread.h>
#include <signal.h>

namespace korvane::platform {

namespace {

// Wakes the waiter for the destructor; never sent from outside.
constexpr int STOP_SIGNAL = SIGUSR2;

sigset_t waitedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, STOP_SIGNAL);
    return set;
}

} // namespace

TerminationSignalThread::TerminationSignalThread(std::function<void(int signal)> onSignal)
{
    const sigset_t set = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread([set, onSignal = std::move(onSignal)] {
        nameThisThread("signals");
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || signal == STOP_SIGNAL)
                return;
            onSignal(signal);
        }
    });
}

TerminationSignalThread::~TerminationSignalThread()
{
    pthread_kill(waiter_.native_handle(), STOP_SIGNAL);
    waiter_.join();
}

} // namespace korvane::platform
