/*
 * Holds a command on a background job by running a local event loop in two phases: first without
 * user input for the box's delay, then, if the job still exists and has not reported, under a
 * progress dialog. The job's signals set the locals captured here and quit the loop; reported
 * alone decides the result.
 */
#include "JobWait.h"

#include <memory>

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include "BackgroundJob.h"

namespace ui {

WaitBox serverWaitBox() {
    return {QStringLiteral("Связь с сервером…"), QStringLiteral("Связь с сервером…"),
            std::chrono::milliseconds(700)};
}

bool waitForJob(QWidget* parent, BackgroundJob* job, const WaitBox& box) {
    // Turns null when the job is deleted, even while the loop runs, so the checks below do not
    // touch a dead job.
    QPointer<BackgroundJob> watched(job);
    if (watched == nullptr) return false;
    bool reported = false;
    int done = 0;
    int total = 0;
    // The box is made only once the wait lasts: a box made and never shown still takes part
    // in the window's focus and modality.
    std::unique_ptr<QProgressDialog> progress;
    QEventLoop loop;
    const auto stop = [&] {
        reported = true;
        loop.quit();
    };
    QObject::connect(job, &BackgroundJob::done, &loop, stop);
    QObject::connect(job, &BackgroundJob::failed, &loop, stop);
    QObject::connect(job, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(job, &BackgroundJob::progress, &loop, [&](int d, int t) {
        done = d;
        total = t;
        if (progress == nullptr) return;
        progress->setMaximum(total);
        progress->setValue(done);
    });

    // The loop is the timer's context: once this call has returned, a late timeout does nothing.
    QTimer::singleShot(box.delay, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!reported && watched != nullptr) {
        progress = std::make_unique<QProgressDialog>(box.label, QStringLiteral("Отмена"), 0, total,
                                                     parent);
        progress->setWindowTitle(box.title);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        // Otherwise the dialog would reset and hide itself on reaching the maximum, before the job
        // has reported.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setValue(done);
        QObject::connect(progress.get(), &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        progress->show();
        loop.exec();
        progress.reset();
    }
    // After a cancel this deletes the job; if the job went by itself, the pointer is null and
    // delete does nothing.
    if (!reported) delete watched.data();
    return reported;
}

}  // namespace ui
