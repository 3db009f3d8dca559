#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QString>

namespace ui {

struct JobLink;

/// What a job's work sees of the window while it runs on its worker thread: whether it has
/// been asked to stop, and where to say how far it has got.
class JobControl {
public:
    explicit JobControl(std::shared_ptr<JobLink> link);

    /// Whether the window asked the work to stop, or has gone; the work looks between steps.
    bool cancelled() const;
    /// The flag itself, for a library call that reads one between its steps.
    const std::atomic<bool>& cancelFlag() const;
    /// Reports done of total. The window thread hears the latest report through the job's
    /// progress signal; reports that come faster than it listens are merged.
    void progress(int done, int total);

private:
    std::shared_ptr<JobLink> m_link;
};

/// One piece of background work of the windows: it runs on a worker thread of its own and
/// reports to the window thread by queued signals. The job object lives on the window thread
/// as a child of its owner and deletes itself once it has reported. Should it go first (with
/// its owner, or deleted), the work is cancelled and whatever it would report is dropped: the
/// work runs out on its thread (a call to a server to its own time limits) and touches nothing
/// of the windows, so no window ever waits for it.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(JobControl& control)>;
    using Failure = std::function<void(const QString& message)>;

    /// Starts work on a worker thread. When it returns, onDone runs on the window thread, then
    /// done() is emitted; when it throws, onFailed (if any) runs with the message the user
    /// reads of the error (errorText; for a future whose promise was given up, that no answer
    /// will come), then failed().
    static BackgroundJob* start(QObject* owner, Work work, std::function<void()> onDone,
                                Failure onFailed = {});
    ~BackgroundJob() override;

    /// Asks the work to stop. It still reports: what it did until then may be its answer.
    void cancel();
    bool isCancelled() const;

    /// Worker threads of jobs that have not ended yet, of jobs alive or gone. The program
    /// leaves without waiting for them.
    static int runningWorkers();

signals:
    /// The work's latest report of how far it has got.
    void progress(int done, int total);
    void done();
    void failed(const QString& message);

private:
    friend class JobControl;
    BackgroundJob(QObject* owner, std::function<void()> onDone, Failure onFailed);
    static void run(const std::shared_ptr<JobLink>& link, Work& work);
    void finish(bool succeeded, const QString& message);
    void deliverProgress();

    std::shared_ptr<JobLink> m_link;
    std::function<void()> m_onDone;
    Failure m_onFailed;
};

/// Runs work (JobControl& -> a value, or nothing) on a worker thread and hands its value to
/// onDone on the window thread.
template <typename Work, typename Done>
BackgroundJob* runInBackground(QObject* owner, Work work, Done onDone,
                               BackgroundJob::Failure onFailed = {}) {
    using Result = std::invoke_result_t<Work&, JobControl&>;
    if constexpr (std::is_void_v<Result>) {
        return BackgroundJob::start(owner, std::move(work), std::move(onDone), std::move(onFailed));
    } else {
        // Written by the worker before it reports, read by the window thread after.
        auto result = std::make_shared<std::optional<Result>>();
        return BackgroundJob::start(
            owner,
            [work = std::move(work), result](JobControl& control) mutable {
                result->emplace(work(control));
            },
            [onDone = std::move(onDone), result]() mutable { onDone(std::move(**result)); },
            std::move(onFailed));
    }
}

/// Waits on a worker thread for the future of work done elsewhere (the team's client), and
/// hands its value to onDone on the window thread.
template <typename T, typename Done>
BackgroundJob* awaitFuture(QObject* owner, std::future<T> future, Done onDone,
                           BackgroundJob::Failure onFailed = {}) {
    auto shared = std::make_shared<std::future<T>>(std::move(future));
    return runInBackground(
        owner, [shared](JobControl&) { return shared->get(); }, std::move(onDone),
        std::move(onFailed));
}

}  // namespace ui
