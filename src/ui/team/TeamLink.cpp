#include "TeamLink.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>

namespace ui {

namespace {

constexpr int kPollMilliseconds = 20;
// A wait shorter than this passes without a box flashing up.
constexpr int kProgressDelayMilliseconds = 700;

}  // namespace

team::TeamSettings teamSettingsOf(const settings::TeamKeys& keys) {
    return {keys.server, keys.survey, keys.interviewer};
}

bool waitWithProgress(QWidget* parent, const std::function<bool()>& ready) {
    if (ready()) return true;
    // The box is made only once the wait lasts: a box made and never shown still takes part
    // in the window's focus and modality.
    std::unique_ptr<QProgressDialog> progress;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready()) {
            done = true;
            loop.quit();
            return;
        }
        if (progress == nullptr && waited.elapsed() >= kProgressDelayMilliseconds) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Связь с сервером…"),
                                                         QStringLiteral("Отмена"), 0, 0, parent);
            progress->setWindowTitle(QStringLiteral("Связь с сервером…"));
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            QObject::connect(progress.get(), &QProgressDialog::canceled, &loop, &QEventLoop::quit);
            progress->show();
        }
    });
    poll.start(kPollMilliseconds);
    loop.exec();
    return done;
}

TeamLink::TeamLink(std::string journalPath, QObject* parent)
    : QObject(parent), m_journalPath(std::move(journalPath)) {
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &TeamLink::poll);
    m_text = QString::fromStdString(team::TeamStatus{}.text());
}

TeamLink::~TeamLink() = default;

void TeamLink::configure(const settings::TeamKeys& keys) {
    // Queued calls of the old client fail with a broken promise; their callbacks are
    // dropped with them, as they belong to the settings of before.
    m_pending.clear();
    m_poll.stop();
    m_client.reset();
    const unsigned generation = ++m_generation;
    const team::TeamSettings settings = teamSettingsOf(keys);
    if (!settings.used()) {
        show(QString::fromStdString(team::TeamStatus{}.text()));
        return;
    }
    try {
        m_client = std::make_unique<team::TeamClient>(settings, m_journalPath);
    } catch (const std::exception& error) {
        show(QStringLiteral("Команда: %1").arg(QString::fromStdString(error.what())));
        return;
    }
    // The handler runs on the client's worker thread.
    m_client->setStatusHandler([this, generation](const team::TeamStatus& status) {
        const QString text = QString::fromStdString(status.text());
        QMetaObject::invokeMethod(
            this,
            [this, generation, text] {
                if (generation == m_generation) show(text);
            },
            Qt::QueuedConnection);
    });
    show(QString::fromStdString(m_client->status().text()));
}

void TeamLink::show(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    emit statusChanged(text);
}

void TeamLink::poll() {
    // A callback may add work of its own, so the ready ones are taken out first.
    std::vector<Pending> ready;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->ready()) {
            ready.push_back(std::move(*it));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pending.empty()) m_poll.stop();
    for (Pending& item : ready) item.done();
}

}  // namespace ui
