#pragma once

#include <chrono>

#include <QString>

class QWidget;

namespace ui {

class BackgroundJob;

/// The box a command shows while it waits for a job.
struct WaitBox {
    QString title;
    QString label;
    /// A wait shorter than this passes without a box flashing up.
    std::chrono::milliseconds delay;
};

/// The box of a wait for the team's server: "Связь с сервером…" after 0.7 s.
WaitBox serverWaitBox();

/// The one way a command waits for a job it cannot go on without (New in team mode, the
/// export of a folder): the window keeps painting and the job's callbacks run, but the
/// command does not return until the job has reported. Until box.delay has passed, clicks
/// and keys wait their turn, so that no other command starts inside this one; then a
/// window-modal box shows box.label, the job's progress and Отмена. Returns true once the
/// job's onDone or onFailed has run. Отмена cancels the job and deletes it, so that it reports
/// nothing, and gives false; so does a job that goes without reporting.
bool waitForJob(QWidget* parent, BackgroundJob* job, const WaitBox& box);

}  // namespace ui
