// The one way the windows wait for other threads: a job on a worker thread that reports by
// queued signals, and the modal wait of a command that cannot go on without its answer.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "TestSupport.h"
#include "base/Error.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/JobWait.h"

namespace testing_ui {
namespace {

using namespace std::chrono_literals;

class BackgroundJobTest : public ::testing::Test {
protected:
    // The count of workers is shared by the whole process, so each test compares with the number
    // it found at the start and does not expect zero.
    void SetUp() override { m_workers = ui::BackgroundJob::runningWorkers(); }
    /// Whether every worker this test started has ended.
    bool workersEnded() {
        // qWaitFor keeps the event loop turning while it polls, so queued reports are still
        // delivered during the wait. It gives up after five seconds and returns false.
        return QTest::qWaitFor([&] { return ui::BackgroundJob::runningWorkers() == m_workers; },
                               5000);
    }

    // The owner of jobs that are meant to finish. It is created on the test's thread, which is
    // where the results are expected.
    QObject m_owner;
    int m_workers = 0;
};

TEST_F(BackgroundJobTest, TheValueComesToTheWindowThreadAndAnErrorAsItsMessage) {
    QThread* window = QThread::currentThread();
    QThread* worker = nullptr;
    QThread* deliveredOn = nullptr;
    int value = 0;
    // The first function runs on the worker and the second on the window's thread. The worker
    // stores its thread before it returns 42, and the test reads that pointer only after the value
    // has arrived.
    ui::runInBackground(
        &m_owner,
        [&worker](ui::JobControl&) {
            worker = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            deliveredOn = QThread::currentThread();
            value = result;
        });
    // Zero stands for "not yet delivered", so the work has to return something else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return value != 0; }, 5000));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(deliveredOn, window);
    EXPECT_NE(worker, window);

    const struct {
        std::function<void()> work;
        QString message;
    } failures[] = {
        {[] { throw base::Error("Нет файла «список.tel»."); },
         QStringLiteral("Нет файла «список.tel».")},
        // A fault of the program is told in a plain sentence, as the error display does.
        {[] { throw std::out_of_range("vector::at"); },
         QStringLiteral("Внутренняя ошибка программы: действие не выполнено.")},
    };
    for (const auto& failure : failures) {
        QString heard;
        bool done = false;
        // The job is already running when the spy is attached below, but nothing is lost: its
        // signals are queued for this thread and delivered once wait() runs the event loop.
        ui::BackgroundJob* job = ui::runInBackground(
            &m_owner, [work = failure.work](ui::JobControl&) { work(); }, [&] { done = true; },
            [&](const QString& message) { heard = message; });
        QSignalSpy failed(job, &ui::BackgroundJob::failed);
        ASSERT_TRUE(failed.wait(5000));
        EXPECT_EQ(heard, failure.message);
        EXPECT_EQ(failed.front().front().toString(), failure.message);
        // A job ends in one way only: after an error the function for success must not have been
        // called.
        EXPECT_FALSE(done);
    }
    EXPECT_TRUE(workersEnded());
}

TEST_F(BackgroundJobTest, AJobThatGoesFirstCancelsItsWorkAndReportsNothing) {
    std::promise<void> gate;
    // A shared_future can be copied, so the work can keep a copy of its own in its capture. A
    // plain future could only be moved.
    std::shared_future<void> opened = gate.get_future().share();
    // Written on the worker and read on this thread, hence atomic.
    std::atomic<bool> sawCancel{false};
    bool reported = false;
    auto* owner = new QObject;
    ui::runInBackground(
        owner,
        [opened, &sawCancel](ui::JobControl& control) {
            opened.wait();
            sawCancel = control.cancelled();
            control.progress(1, 1);
        },
        [&reported] { reported = true; }, [&reported](const QString&) { reported = true; });
    // The window goes while the work is still held up: it does not wait for it.
    delete owner;
    // The gate opens only after the owner has gone, so the work must find itself cancelled when it
    // wakes. Had the delete waited for the worker, the test would hang there, since nobody else
    // opens the gate.
    gate.set_value();
    // The work writes to a local variable of this test, so the worker has to end before the test
    // returns.
    EXPECT_TRUE(workersEnded());
    // Gives a report that was wrongly queued the chance to arrive, as otherwise the last check
    // would prove little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(reported);
}

TEST_F(BackgroundJobTest, ProgressReportsArriveInOrderAndEndWithTheLast) {
    constexpr int kSteps = 2000;
    ui::BackgroundJob* job = ui::runInBackground(
        &m_owner,
        [](ui::JobControl& control) {
            for (int step = 1; step <= kSteps; ++step) control.progress(step, kSteps);
        },
        [] {});
    std::vector<int> heard;
    // Connected after the start, which is early enough: reports wait in this thread's queue until
    // done.wait() lets them through.
    QObject::connect(job, &ui::BackgroundJob::progress, &m_owner,
                     [&heard](int done, int) { heard.push_back(done); });
    QSignalSpy done(job, &ui::BackgroundJob::done);
    ASSERT_TRUE(done.wait(5000));
    ASSERT_FALSE(heard.empty());
    // The order must never go back, but gaps are allowed: 1, 5, 2000 would pass. What may not be
    // missing is the last step, 2000, and it must arrive before done.
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), kSteps);
}

TEST_F(BackgroundJobTest, ACommandWaitsForItsJobUntilItReportsOrTheUserGivesUp) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const ui::WaitBox box{QStringLiteral("Quorlen"), QStringLiteral("Чтение списков…"), 100ms};

    // A short job: no box, and its answer is in when the wait returns.
    int answer = 0;
    ui::BackgroundJob* quick = ui::runInBackground(
        &window, [](ui::JobControl&) { return 7; }, [&](int a) { answer = a; });
    // True means the job reported. Its result function has already run by then, so a command can
    // use the answer on the next line.
    EXPECT_TRUE(ui::waitForJob(&window, quick, box));
    EXPECT_EQ(answer, 7);

    // A job that does not end: the box shows its progress, and Отмена gives up on it.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool reported = false;
    // The QPointer turns null when the job is deleted, which lets the test see that giving up
    // removed it.
    QPointer<ui::BackgroundJob> stuck = ui::runInBackground(
        &window,
        [opened](ui::JobControl& control) {
            // Reported before the work blocks, so that the box has a value to show while it waits.
            control.progress(3, 10);
            opened.wait();
        },
        [&reported] { reported = true; });
    DialogDriver dialogs;
    int shownValue = -1;
    QString label;
    dialogs.then([&](QWidget* dialog) {
        auto* progress = qobject_cast<QProgressDialog*>(dialog);
        ASSERT_NE(progress, nullptr) << dialogText(dialog).toStdString();
        shownValue = progress->value();
        label = progress->labelText();
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
    });
    // The gate is still shut here, so this call can come back only because the button ended the
    // wait.
    EXPECT_FALSE(ui::waitForJob(&window, stuck, box));
    EXPECT_EQ(label, QStringLiteral("Чтение списков…"));
    EXPECT_EQ(shownValue, 3);
    // The job object goes at once, although its worker is still held at the gate.
    EXPECT_TRUE(stuck.isNull());
    // Lets the worker finish so that it can be counted as ended. Its late result must then be
    // dropped, which is checked after the queue has been emptied.
    gate.set_value();
    EXPECT_TRUE(workersEnded());
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace testing_ui
