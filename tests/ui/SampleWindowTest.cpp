// The survey's sample in the windows: "Опрос → Выборка опроса…" that draws the plan around the
// run's blacklist and do-not-call list and releases its replicates one at a time, and New
// that offers the next numbers of the released replicates.
#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "TestSupport.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/NumberSlots.h"
#include "sample/PlanStore.h"
#include "ui/common/NativePath.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/MasterUnit.h"
#include "ui/main/SampleDialog.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

// Starts the main window before each test and checks two sides of the sample: what the dialogs
// show and what the plan file on disk then holds. The dialogs are modal, so their answers are
// queued in m_dialogs before the action that opens them is triggered.
class SampleWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }

    // Lists are saved beside the program until DIR says otherwise.
    sample::PlanStore store() const {
        // A new store on each call, so a check made after a window has acted does not rest on a
        // store object used earlier in the test.
        return sample::PlanStore(sample::planFilePath(ui::encodePath(programDirectory())));
    }

    // Queues the answer to the question New puts once a replicate is released. The stem without
    // its ending matches the word in more than one case form.
    void answerSampleQuestion(QMessageBox::StandardButton button) {
        m_dialogs->then([button](QWidget* dialog) {
            EXPECT_TRUE(dialogText(dialog).contains(QStringLiteral("выборк")))
                << dialogText(dialog).toStdString();
            clickMessageButton(dialog, button);
        });
    }

    // Copies the numbers out in the order forEachNumber visits them, so a comparison with the plan
    // checks their order too.
    std::vector<std::string> numbersOf(const ui::TTelDoc* document) {
        std::vector<std::string> numbers;
        phonelist::forEachNumber(document->ClientDataSet1, [&](const phonelist::NumberSlot& slot) {
            numbers.emplace_back(slot.number);
        });
        return numbers;
    }
};

TEST_F(SampleWindowTest, SupervisorDrawsAPlanAroundTheRunsListsAndReleasesAReplicate) {
    // One number is struck out of each exchange, one by either list. An exchange has 10000
    // numbers, 00-00 to 99-99, so both frames come to 9999 and the label's total to 19998.
    m_main->blacklist().appendText("44-12-34\r\n");
    m_main->doNotCall().add("45-00-01");
    m_dialogs->then([this](QWidget* dialog) {
        auto* plan = qobject_cast<ui::SampleDialog*>(dialog);
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->stateLabel->text(), QStringLiteral("В папке опроса нет плана выборки."));
        EXPECT_FALSE(plan->releaseButton->isEnabled());
        // The share after 45 is kept in hundredths of a percent: 50% is read back below as 5000.
        // It leaves the frame of 45 at 9999, the same as that of the whole exchange.
        plan->exchangesEdit->setPlainText(QStringLiteral("44\n45 50%\n"));
        plan->sizeBox->setValue(300);
        plan->replicatesBox->setValue(4);
        plan->seedEdit->setText(QStringLiteral("7"));
        plan->drawButton->click();
        EXPECT_TRUE(plan->stateLabel->text().startsWith(
            QStringLiteral("Выборка: 300 номеров из 2 станций; в основе выборки 19998 номеров")))
            << plan->stateLabel->text().toStdString();
        // These two answers are queued from inside the first one, because the click on
        // releaseButton below opens the question while this handler is still running. 300 numbers
        // in 4 replicates make the 75 of the text.
        m_dialogs->then([](QWidget* box) {
            EXPECT_TRUE(dialogText(box).contains(QStringLiteral("Выпустить часть 1 из 4 (75")));
            clickMessageButton(box, QMessageBox::Yes);
        });
        // The dialog is back in front once the question has gone.
        m_dialogs->then([](QWidget* again) {
            auto* shown = qobject_cast<ui::SampleDialog*>(again);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->stateLabel->text().contains(QStringLiteral("выпущено 1")));
            // The plan whose numbers may now go out stays as it is.
            EXPECT_FALSE(shown->drawButton->isEnabled());
            EXPECT_FALSE(shown->exchangesEdit->isEnabled());
            shown->closeButton->click();
        });
        plan->releaseButton->click();
    });
    m_main->findChild<QAction*>(QStringLiteral("actSamplePlan"))->trigger();
    // An answer left in the queue would mean a dialog that did not open, and its checks would have
    // been skipped silently.
    EXPECT_EQ(m_dialogs->pending(), 0);

    const std::optional<sample::PlanFile> file = store().read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->plan.seed, 7U);
    EXPECT_EQ(file->plan.exchanges,
              (std::vector<sample::PlanExchange>{{44, sample::kWholeExchange}, {45, 5000}}));
    EXPECT_EQ(file->sample->strata[0].frameSize, 9999U);
    EXPECT_EQ(file->sample->strata[1].frameSize, 9999U);
    // handedOut has one count for each released replicate: one is out and nothing has been taken
    // from it yet.
    EXPECT_EQ(file->handedOut, std::vector<std::uint32_t>{0});
}

TEST_F(SampleWindowTest, ADamagedPlanIsToldAndNeverDrawnOver) {
    // The length is given because the bytes include a zero, at which a plain C string would end:
    // ten bytes up to and with the zero, then ten of text.
    const std::string damaged("\x89QSMP\r\n\x1a\x01\x00 cut short", 20);
    writeFile(QString::fromStdString(store().path()), damaged);
    m_dialogs->then([](QWidget* dialog) {
        auto* plan = qobject_cast<ui::SampleDialog*>(dialog);
        ASSERT_NE(plan, nullptr);
        EXPECT_TRUE(plan->stateLabel->text().contains(QStringLiteral("повреждён")))
            << plan->stateLabel->text().toStdString();
        EXPECT_FALSE(plan->drawButton->isEnabled());
        EXPECT_FALSE(plan->releaseButton->isEnabled());
        plan->closeButton->click();
    });
    m_main->findChild<QAction*>(QStringLiteral("actSamplePlan"))->trigger();
    // New tells of it and goes on with an exchange.
    m_dialogs->then([](QWidget* box) {
        EXPECT_TRUE(dialogText(box).contains(QStringLiteral("без выборки")));
        clickMessageButton(box, QMessageBox::Ok);
    });
    newList(QStringLiteral("44"), QStringLiteral("3"));
    EXPECT_EQ(readFile(QString::fromStdString(store().path())), damaged);
}

TEST_F(SampleWindowTest, NewTakesTheNextNumbersOfTheReleasedReplicates) {
    // Without a released replicate New asks for an exchange at once.
    store().drawAndSave({{{44, sample::kWholeExchange}, {45, sample::kWholeExchange}}, 40, 2, 3},
                        "", phonelist::DoNotCallList());
    ui::TTelDoc* own = newList(QStringLiteral("44"), QStringLiteral("5"));
    EXPECT_EQ(numbersOf(own).size(), 5U);
    const sample::PlanFile file = store().releaseNext();

    answerSampleQuestion(QMessageBox::Yes);
    m_dialogs->then([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        // 40 numbers in 2 replicates give 20 in the one released, none of them handed out yet, and
        // that is the most New may take.
        EXPECT_EQ(input->intMaximum(), 20);
        input->setIntValue(12);
        input->accept();
    });
    parts().actNew->trigger();
    ASSERT_EQ(m_main->documents().size(), 2);
    std::vector<std::string> expected;
    // The released replicate is the front part of numbers, so its first 12 entries, in that order,
    // are what the new list must hold.
    for (std::size_t i = 0; i < 12; ++i) {
        expected.push_back(file.sample->writtenForm(file.sample->numbers[i]));
    }
    EXPECT_EQ(numbersOf(ui::TelDoc), expected);
    EXPECT_TRUE(ui::TelDoc->document().modified());
    // The count handed out is already saved with the plan while the new list itself is still
    // unsaved.
    EXPECT_EQ(store().read()->handedOut, std::vector<std::uint32_t>{12});

    // An exchange of one's own is still there, and Cancel makes nothing.
    answerSampleQuestion(QMessageBox::Cancel);
    parts().actNew->trigger();
    EXPECT_EQ(m_main->documents().size(), 2);
    answerSampleQuestion(QMessageBox::No);
    newList(QStringLiteral("44"), QStringLiteral("3"));
    EXPECT_EQ(m_main->documents().size(), 3);
    EXPECT_EQ(store().read()->handedOut, std::vector<std::uint32_t>{12});

    // With the released numbers all out, New says so and offers an exchange alone.
    EXPECT_EQ(store().handOut(100).size(), 8U);
    m_dialogs->then([](QWidget* box) {
        EXPECT_TRUE(dialogText(box).contains(QStringLiteral("кончились: следующую часть")))
            << dialogText(box).toStdString();
        clickMessageButton(box, QMessageBox::No);
    });
    newList(QStringLiteral("45"), QStringLiteral("2"));
    EXPECT_EQ(m_main->documents().size(), 4);
}

}  // namespace
}  // namespace testing_ui
