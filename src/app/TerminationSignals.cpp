#include "TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QSocketNotifier>

namespace app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The end the handler writes to; -1 while no TerminationSignals exists.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const int socket = writeEnd;
    if (socket >= 0) {
        const char byte = static_cast<char>(signal);
        // A full socket already holds a request to end; one more adds nothing.
        [[maybe_unused]] const ssize_t written = ::write(socket, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_sockets) != 0) {
        // Without the socket the defaults stay: the system ends the program as before.
        m_sockets[0] = m_sockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    writeEnd = m_sockets[0];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
    writeEnd = -1;
    for (int& socket : m_sockets) {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
}

void TerminationSignals::readPending() {
    char bytes[16];
    ssize_t got = 0;
    while ((got = ::read(m_sockets[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i) emit endRequested(bytes[i]);
    }
}

}  // namespace app
