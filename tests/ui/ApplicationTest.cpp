/*
 * Checks how an error thrown by an event handler or a menu command turns into one message box the
 * user can read. Test objects throw from event() when they are sent a User event, and sendEvent
 * runs the application's handling before it returns. The answer to the box is therefore queued in
 * a DialogDriver before the event is sent. The command tests put similar errors through
 * ui::guarded and ui::runCommand and expect the same wording from both.
 */
#include <functional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QAction>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "QuorlenApplication.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "io/Error.h"
#include "ui/common/CommandGuard.h"

namespace testing_ui {
namespace {

/// Throws from its event handler, as a failing command would.
class FailingObject : public QObject {
public:
    // Raised before the throw, so it counts the failures that really happened and not the boxes
    // shown.
    int calls = 0;
    bool event(QEvent* event) override {
        // Qt sends objects events of its own as well. Only the User event fails, so that the test
        // alone decides when an error occurs.
        if (event->type() != QEvent::User) return QObject::event(event);
        ++calls;
        throw io::Error("Не удалось записать файл");
    }
};

TEST(ApplicationTest, AnErrorEscapingAHandlerIsShownWithTheTitleAndTheProgramGoesOn) {
    // The handling under test lives in the application object, so the test program has to run on
    // this class and not on a plain QApplication.
    auto* application = qobject_cast<app::QuorlenApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    DialogDriver dialogs;
    FailingObject failing;
    QStringList messages;
    dialogs.then([&](QWidget* box) {
        messages << dialogText(box);
        EXPECT_TRUE(application->showingError());
        // A second failure while the box is up adds no box of its own.
        QEvent again(QEvent::User);
        // This runs inside the first sendEvent, which is still waiting for its box. One answer is
        // queued and one message is expected, while calls reaches 2, so the second error was
        // thrown and caught but not shown.
        EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &again));
        clickMessageButton(box, QMessageBox::Ok);
    });
    QEvent first(QEvent::User);
    // False means the exception was caught and the event counted as not handled. The call returns
    // once the box has been closed.
    EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &first));

    EXPECT_EQ(messages, QStringList{QStringLiteral("Quorlen: Не удалось записать файл")});
    EXPECT_EQ(failing.calls, 2);
    // The mark must be cleared with the box, or later errors would be taken for repeats and stay
    // hidden.
    EXPECT_FALSE(application->showingError());
}

/// Throws an error that is not one of the user's, whose message is no reading for the user.
class FaultyObject : public QObject {
public:
    // The exception is handed in as a function, so one class can raise errors of different types.
    explicit FaultyObject(std::function<void()> fail) : m_fail(std::move(fail)) {}
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        m_fail();
        return true;
    }

private:
    std::function<void()> m_fail;
};

TEST(ApplicationTest, AFaultOfTheProgramIsToldInRussianWithoutItsInnerMessage) {
    // One fault is a logic error and the other a failure reported by the system. Both must give
    // the same fixed sentence, and the exact comparison below rules out any trace of what().
    const std::function<void()> faults[] = {
        [] { throw std::logic_error("PhoneTable: no current row"); },
        [] {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        },
    };
    for (const auto& fault : faults) {
        // A fresh driver for each fault keeps an unused answer from being carried over to the next
        // one.
        DialogDriver dialogs;
        FaultyObject faulty(fault);
        QString message;
        dialogs.then([&](QWidget* box) {
            message = dialogText(box);
            clickMessageButton(box, QMessageBox::Ok);
        });
        QEvent event(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(&faulty, &event));
        EXPECT_EQ(message,
                  QStringLiteral("Quorlen: Внутренняя ошибка программы: действие не выполнено."));
    }
}

struct CommandErrorCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    std::function<void()> command;
    // The message in UTF-8 without the program's title, which the test puts in front when it reads
    // the box.
    const char* shown;
};

class CommandErrorTest : public ::testing::TestWithParam<CommandErrorCase> {};

// A menu command catches its own errors; a fault of the program is told as the application
// tells one that escaped, the user's errors in their own words.
TEST_P(CommandErrorTest, AMenuCommandShowsWhatTheUserCanRead) {
    DialogDriver dialogs;
    QString message;
    dialogs.then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    QAction action;
    // The wrapper catches the error inside the slot, so trigger() returns normally and nothing is
    // thrown through Qt's signal code.
    QObject::connect(&action, &QAction::triggered, &action, ui::guarded(GetParam().command));
    action.trigger();
    EXPECT_EQ(message, QStringLiteral("Quorlen: ") + QString::fromUtf8(GetParam().shown));

    QString reported;
    // runCommand answers false for a command that failed and hands the bare text to the given
    // function. The title is not part of it, because the caller decides how the text is shown.
    EXPECT_FALSE(ui::runCommand(GetParam().command, [&](const QString& text) { reported = text; }));
    EXPECT_EQ(reported, QString::fromUtf8(GetParam().shown)) << "a command with a box of its own";
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CommandErrorTest,
    ::testing::Values(CommandErrorCase{"FaultOfTheProgram",
                                       [] { throw std::logic_error("PhoneTable: no current row"); },
                                       "Внутренняя ошибка программы: действие не выполнено."},
                      CommandErrorCase{"OutOfRange", [] { throw std::out_of_range("vector::at"); },
                                       "Внутренняя ошибка программы: действие не выполнено."},
                      CommandErrorCase{"ErrorForTheUser",
                                       [] { throw base::Error("Не удалось записать файл"); },
                                       "Не удалось записать файл"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ApplicationTest, QtsOwnButtonsSpeakRussian) {
    // The test sets no button text itself, so the Russian word has to come from the translation in
    // force in the program.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

}  // namespace
}  // namespace testing_ui
