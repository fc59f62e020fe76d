#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns the signals that ask the process to end (SIGTERM from kill or the end of the
// session, SIGINT from the terminal's Ctrl+C, SIGHUP from a closed terminal) into a
// Qt signal on the UI thread, so that they end the program the way "Выход" does:
// settings written, a recording's file finished, the lock given back. The handler
// only writes the signal's number into a pipe; a second signal, once the first has
// been taken, ends the process at once (the default action is back in place).
// One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Catches SIGTERM, SIGINT and SIGHUP, except one the process was started to
    // ignore (nohup, a background job). False when the pipe cannot be made.
    bool install();

signals:
    // The first signal that asked the process to end.
    void termination_requested(int signal_number);

private:
    void take_signal();
    static void restore_defaults();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool taken_ = false;
};
