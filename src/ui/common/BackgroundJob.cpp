#include "BackgroundJob.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <QPointer>

#include "ErrorDisplay.h"

namespace ui {

/// What the job object and its worker thread share. The worker reaches the job object only
/// under the mutex and only while it is there, so the job may go at any time.
struct JobLink {
    std::mutex mutex;
    BackgroundJob* job = nullptr;
    std::atomic<bool> cancelled{false};
    int done = 0;
    int total = 0;
    bool progressPosted = false;
};

namespace {

std::atomic<int> g_runningWorkers{0};

}  // namespace

JobControl::JobControl(std::shared_ptr<JobLink> link) : m_link(std::move(link)) {}

bool JobControl::cancelled() const { return m_link->cancelled.load(); }

const std::atomic<bool>& JobControl::cancelFlag() const { return m_link->cancelled; }

void JobControl::progress(int done, int total) {
    std::lock_guard lock(m_link->mutex);
    m_link->done = done;
    m_link->total = total;
    if (m_link->job == nullptr || m_link->progressPosted) return;
    m_link->progressPosted = true;
    BackgroundJob* job = m_link->job;
    QMetaObject::invokeMethod(
        job, [job] { job->deliverProgress(); }, Qt::QueuedConnection);
}

BackgroundJob::BackgroundJob(QObject* owner, std::function<void()> onDone, Failure onFailed)
    : QObject(owner),
      m_link(std::make_shared<JobLink>()),
      m_onDone(std::move(onDone)),
      m_onFailed(std::move(onFailed)) {
    m_link->job = this;
}

BackgroundJob::~BackgroundJob() {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->job = nullptr;
    }
    m_link->cancelled = true;
}

BackgroundJob* BackgroundJob::start(QObject* owner, Work work, std::function<void()> onDone,
                                    Failure onFailed) {
    auto* job = new BackgroundJob(owner, std::move(onDone), std::move(onFailed));
    std::shared_ptr<JobLink> link = job->m_link;
    ++g_runningWorkers;
    try {
        std::thread([link, work = std::move(work)]() mutable {
            run(link, work);
            // What the work holds is let go here, on its own thread, before the thread
            // counts as ended.
            work = nullptr;
            --g_runningWorkers;
        }).detach();
    } catch (const std::system_error&) {
        --g_runningWorkers;
        delete job;
        throw;
    }
    return job;
}

void BackgroundJob::run(const std::shared_ptr<JobLink>& link, Work& work) {
    JobControl control(link);
    bool succeeded = true;
    QString message;
    try {
        work(control);
    } catch (const std::future_error&) {
        // What was awaited was given up where it was being done (a client made afresh for
        // new settings drops the calls it had queued).
        succeeded = false;
        message = QStringLiteral("Ответа не будет: работа прервана.");
    } catch (const std::exception& error) {
        succeeded = false;
        message = errorText(error);
    } catch (...) {
        succeeded = false;
        message = QStringLiteral("Внутренняя ошибка программы: действие не выполнено.");
    }
    std::lock_guard lock(link->mutex);
    BackgroundJob* job = link->job;
    if (job == nullptr) return;
    QMetaObject::invokeMethod(
        job, [job, succeeded, message] { job->finish(succeeded, message); }, Qt::QueuedConnection);
}

void BackgroundJob::finish(bool succeeded, const QString& message) {
    deleteLater();
    // A callback may take the job's owner, and the job with it, away: it is run from here.
    const QPointer<BackgroundJob> self(this);
    const std::function<void()> onDone = std::move(m_onDone);
    const Failure onFailed = std::move(m_onFailed);
    // No exception may unwind into Qt's event loop: a callback's error goes to the error
    // display, as a command's does, and the signals still go out, so a wait for the job ends.
    try {
        if (succeeded && onDone) onDone();
        if (!succeeded && onFailed) onFailed(message);
    } catch (const std::exception& error) {
        showError(errorText(error));
    }
    if (self == nullptr) return;
    if (succeeded) {
        emit done();
    } else {
        emit failed(message);
    }
}

void BackgroundJob::deliverProgress() {
    int done = 0;
    int total = 0;
    {
        std::lock_guard lock(m_link->mutex);
        done = m_link->done;
        total = m_link->total;
        m_link->progressPosted = false;
    }
    emit progress(done, total);
}

void BackgroundJob::cancel() { m_link->cancelled = true; }

bool BackgroundJob::isCancelled() const { return m_link->cancelled.load(); }

int BackgroundJob::runningWorkers() { return g_runningWorkers.load(); }

}  // namespace ui
