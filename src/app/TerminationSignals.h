#pragma once

#include <QObject>

class QSocketNotifier;

namespace app {

/// Turns the system's requests to end (SIGTERM, as at shutdown or from kill, and SIGHUP, as
/// when the session that started the program goes) into a Qt signal on the window thread.
/// The handler only writes a byte to a socket that the event loop watches, the one thing a
/// handler may safely do; the windows hear of it once the loop runs. One at a time: the
/// handlers go back to the system's defaults when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    /// The system asked the program to end; signal is SIGTERM or SIGHUP.
    void endRequested(int signal);

private:
    void readPending();

    int m_sockets[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace app
