#include "shell/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int k_caught[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the UI thread. The handler may run on any thread.
volatile sig_atomic_t g_write_end = -1;

// Any thread, inside a signal: only async-signal-safe calls.
extern "C" void on_termination_signal(int signal_number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds a request: the byte can be lost.
    [[maybe_unused]] const ssize_t written = ::write(g_write_end, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals()
{
    if (pipe_[1] < 0)
        return;
    // After this object, nobody reads the pipe: the default actions end the process.
    restore_defaults();
    g_write_end = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

bool TerminationSignals::install()
{
    if (pipe_[1] >= 0)
        return true;
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return false;
    }
    g_write_end = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::take_signal);

    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the same signal again ends the process at once, even while the
    // UI thread is too busy to read the first one.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal_number : k_caught) {
        struct sigaction previous = {};
        if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
    return true;
}

void TerminationSignals::restore_defaults()
{
    for (const int signal_number : k_caught) {
        struct sigaction current = {};
        if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == on_termination_signal)
            ::signal(signal_number, SIG_DFL);
    }
}

void TerminationSignals::take_signal()
{
    unsigned char byte = 0;
    int first = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
        if (first == 0)
            first = byte;
    }
    if (taken_ || first == 0)
        return;
    taken_ = true;
    // The exit runs from here on; any further signal ends the process at once.
    restore_defaults();
    emit termination_requested(first);
}
