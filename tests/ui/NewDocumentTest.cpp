/*
 * Exercises the New command end to end, from the parameters dialog through the settings file to
 * the generated list, and then the dialog on its own. Tests on the main window queue one lambda
 * per expected dialog in m_dialogs before they trigger the command, in the order in which the
 * dialogs come up. The lambdas copy what they see into locals, which the test reads once the
 * command has returned. The profile file under the test's folder is the second witness: several
 * tests compare its text, or its absence, with what the dialog was told. The last test goes past
 * the dialog and generates with a fixed clock.
 */
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>

#include "TestSupport.h"
#include "phonelist/Clock.h"
#include "phonelist/RandomSource.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/MasterUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

using NewDocumentTest = MainWindowTest;

TEST_F(NewDocumentTest, EmptySettingsProposeDefaultsAndOkOpensAGeneratedList) {
    startMainWindow();
    QStringList offered;
    QString station;
    QString count;
    bool okEnabled = false;
    // Queued before trigger(), because the checks below it read the locals that this step fills
    // while the dialog is up.
    m_dialogs->then([&](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < form->ComboBox1->count(); ++i) offered << form->ComboBox1->itemText(i);
        station = form->ComboBox1->currentText();
        count = form->Edit1->text();
        okEnabled = form->BitBtn1->isEnabled();
        form->BitBtn1->click();
    });
    parts().actNew->trigger();

    // With no profile there is nothing remembered to offer, so the drop-down is empty although its
    // edit text already proposes 44.
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(station, QStringLiteral("44"));
    EXPECT_EQ(count, QStringLiteral("100"));
    EXPECT_TRUE(okEnabled);

    ASSERT_EQ(m_main->documents().size(), 1);
    ui::TTelDoc* document = m_main->documents().front();
    EXPECT_EQ(document, ui::TelDoc);
    EXPECT_EQ(document->windowTitle(), QStringLiteral("Безымянный"));
    EXPECT_TRUE(document->subWindow()->isMaximized());
    EXPECT_TRUE(document->DBGridEh1->isVisible());
    EXPECT_EQ(document->document().station(), 44);
    // Each row holds five numbers, so 100 numbers fill exactly 20 rows.
    EXPECT_EQ(document->DataSource1->rowCount(), 20);
    // Counts cell by cell, so a blank cell or one of another exchange leaves the total below 100
    // even when the row count is right.
    int numbers = 0;
    for (int row = 0; row < 20; ++row) {
        for (int slot = 1; slot <= 5; ++slot) {
            if (number(document, row, slot).startsWith(QStringLiteral("44-"))) ++numbers;
        }
    }
    EXPECT_EQ(numbers, 100);
    EXPECT_TRUE(parts().actSave->isEnabled());
    EXPECT_TRUE(parts().actPrint->isEnabled());
    // OK both remembers the exchange under the first free key, 0, and stores the two texts as the
    // next proposal.
    EXPECT_EQ(withoutCr(readFile(profilePath())),
              "[Stations]\n0=44\n[Settings]\nStation=44\nSelect=100\n");
}

TEST_F(NewDocumentTest, TheDialogHasTheFixedBorderOfADialog) {
    startMainWindow();
    Qt::WindowFlags flags;
    QSize minimum;
    QSize maximum;
    m_dialogs->then([&](QWidget* dialog) {
        // The values are copied while the dialog is up, so nothing has to read it after it has
        // closed.
        flags = dialog->windowFlags();
        minimum = dialog->minimumSize();
        maximum = dialog->maximumSize();
        qobject_cast<ui::TMasterForm*>(dialog)->reject();
    });
    parts().actNew->trigger();

    // The window type is a value within the masked bits and not a flag of its own, so it is
    // compared whole after the mask; the hint bits are then tested one by one.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(minimum, maximum) << "the window manager is told it cannot be resized";
}

TEST_F(NewDocumentTest, RememberedExchangesAreOfferedInFileOrderAndAddNoKey) {
    // Keys 1 and 2 hold values that cannot serve as an exchange, 0 and abc. They must be left out
    // of the drop-down and still survive in the file when the settings are written back.
    writeFile(profilePath(),
              "[Stations]\r\n0=244\r\n1=0\r\n2=abc\r\n3=44\r\n[Settings]\r\nStation=244\r\n"
              "Select=35\r\n");
    startMainWindow();
    QStringList offered;
    m_dialogs->then([&](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < form->ComboBox1->count(); ++i) offered << form->ComboBox1->itemText(i);
        EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("244"));
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("35"));
        // 44 is remembered already, under key 3, so confirming it must change Station from 244 to
        // 44 and must not add a key 4.
        form->ComboBox1->setCurrentText(QStringLiteral("44"));
        form->BitBtn1->click();
    });
    parts().actNew->trigger();

    EXPECT_EQ(offered, QStringList({QStringLiteral("244"), QStringLiteral("44")}));
    EXPECT_EQ(withoutCr(readFile(profilePath())),
              "[Stations]\n0=244\n1=0\n2=abc\n3=44\n[Settings]\nStation=44\nSelect=35\n");
    ASSERT_NE(ui::TelDoc, nullptr);
    // 35 numbers at five to a row make 7 rows.
    EXPECT_EQ(ui::TelDoc->DataSource1->rowCount(), 7);
}

TEST_F(NewDocumentTest, CancelWritesNothingAndOpensNothing) {
    startMainWindow();
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        // A valid exchange other than the proposed one, so the dialog is cancelled with a change
        // in it that could have been written.
        form->ComboBox1->setCurrentText(QStringLiteral("245"));
        form->BitBtn2->click();
    });
    parts().actNew->trigger();
    EXPECT_TRUE(m_main->documents().isEmpty());
    // The profile did not exist before the start either, so its absence shows that neither the
    // start nor the cancelled dialog wrote it.
    EXPECT_FALSE(QFile::exists(profilePath()));
    EXPECT_FALSE(parts().actPrint->isEnabled());
}

TEST_F(NewDocumentTest, ASettingsWriteThatFailsIsShownAndOpensNoWindow) {
    // A directory that takes the profile's name makes opening a file of that name for writing
    // fail, whatever rights the test runs with.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Quorlen.ini")));
    startMainWindow();
    QString message;
    // Two steps for two windows: this one confirms the parameters, the next answers the error
    // message that the failed write brings up.
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        form->BitBtn1->click();
    });
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    // Through the keyboard, so the error takes the way of every escaped error.
    QTest::keyClick(m_main.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Quorlen: Unable to write to")))
        << message.toStdString();
    EXPECT_TRUE(m_main->documents().isEmpty());
    // The error ends the command only; the main window must still be there afterwards.
    EXPECT_TRUE(m_main->isVisible());
}

// One row of the table below: the two texts as entered, whether OK is enabled, and the refusal
// text, which is empty when it is. The strings are UTF-8 and go through fromUtf8 because the
// reasons are Cyrillic.
struct OkCase {
    const char* station;
    const char* count;
    bool enabled;
    const char* reason;  // what the dialog says while OK is disabled
};

// Needs no main window: each case builds a form of its own, so no settings or files take part.
class OkButtonTest : public ::testing::TestWithParam<OkCase> {};

TEST_P(OkButtonTest, OkIsEnabledExactlyWhenBothTextsAreNonZeroIntegersAndSaysWhyNot) {
    ui::TMasterForm form;
    // Setting a text from code is not held to what the keyboard may enter, which is how abc, 1e3
    // or a leading space get into fields that take digits only. The form is not shown, so the
    // check has to run on the change of text itself.
    form.ComboBox1->setCurrentText(QString::fromUtf8(GetParam().station));
    form.Edit1->setText(QString::fromUtf8(GetParam().count));
    EXPECT_EQ(form.BitBtn1->isEnabled(), GetParam().enabled);
    const QString reason = QString::fromUtf8(GetParam().reason);
    // The same reason must appear in three places: the form's answer, the label and the tool tip
    // of the disabled button. For an enabled button all three are empty.
    EXPECT_EQ(form.okRefusal(), reason);
    EXPECT_EQ(form.Label3->text(), reason);
    EXPECT_EQ(form.BitBtn1->toolTip(), reason);
}

// With both texts empty the exchange's reason comes first. 2147483647 passes and 2147483648 does
// not, so the value must fit a signed 32-bit integer. Signs are accepted, a leading space is not.
// Negative values pass because this check asks only for a non-zero integer; the range of the count
// is judged after OK, as CountRefusalTest shows.
INSTANTIATE_TEST_SUITE_P(Texts, OkButtonTest,
                         ::testing::Values(OkCase{"44", "100", true, ""},
                                           OkCase{"", "100", false, "Введите № станции"},
                                           OkCase{"44", "", false, "Введите количество"},
                                           OkCase{"", "", false, "Введите № станции"},
                                           OkCase{"0", "100", false, "Неверный № станции"},
                                           OkCase{"44", "0", false, "Неверное количество"},
                                           OkCase{"abc", "100", false, "Неверный № станции"},
                                           OkCase{"44", "1e3", false, "Неверное количество"},
                                           OkCase{"44", " 10", false, "Неверное количество"},
                                           OkCase{"-44", "-5", true, ""},
                                           OkCase{"44", "2147483647", true, ""},
                                           OkCase{"44", "2147483648", false, "Неверное количество"},
                                           OkCase{"+244", "7", true, ""}));

// The fields take digits alone, typed or pasted: anything else in a paste refuses it whole.
TEST(MasterFormTest, TheFieldsTakeDigitsOnly) {
    ui::TMasterForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QLineEdit* exchange = form.ComboBox1->lineEdit();
    // The combo box's inner line edit and the count field must follow the same rule, so both go
    // through the same steps.
    for (QLineEdit* field : {exchange, form.Edit1}) {
        field->clear();
        // Of these eight keys only 4, 4 and 5 are digits; the others are dropped one at a time and
        // the typing goes on, which gives 445.
        QTest::keyClicks(field, QStringLiteral("4a-4.+ 5"));
        EXPECT_EQ(field->text(), QStringLiteral("445"));
        // The last character is a Cyrillic letter. Dropping just that letter would give 44512, so
        // an unchanged 445 proves that the paste was refused as a whole.
        QApplication::clipboard()->setText(QStringLiteral("12б"));
        field->paste();
        EXPECT_EQ(field->text(), QStringLiteral("445"));
        // The cursor still stands at the end after the refused paste, so the digits are appended
        // to 445.
        QApplication::clipboard()->setText(QStringLiteral("12"));
        field->paste();
        EXPECT_EQ(field->text(), QStringLiteral("44512"));
    }
}

TEST(MasterFormTest, OkStartsDisabledAndIsCheckedWhenTheDialogShows) {
    ui::TMasterForm form;
    EXPECT_FALSE(form.BitBtn1->isEnabled());
    EXPECT_TRUE(form.BitBtn1->isDefault());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Параметры документа"));
    EXPECT_EQ(form.size(), QSize(265, 128));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("100"));
    // Blocked signals keep the combo box from announcing the new text. OK can then become enabled
    // only through a check made when the form is shown, not through one made on the change.
    form.ComboBox1->blockSignals(true);
    form.ComboBox1->setCurrentText(QStringLiteral("44"));
    form.ComboBox1->blockSignals(false);
    form.show();
    EXPECT_TRUE(form.BitBtn1->isEnabled());
}

TEST(MasterFormTest, PickingAnEntryRunsTheCheck) {
    ui::TMasterForm form;
    form.ComboBox1->addItem(QStringLiteral("244"));
    // Starts from a refused text, so that the enabled button at the end can come only from picking
    // the entry.
    form.ComboBox1->setCurrentText(QStringLiteral("0"));
    EXPECT_FALSE(form.BitBtn1->isEnabled());
    form.ComboBox1->setCurrentIndex(0);
    // Qt sends textActivated only for a choice made by the user. setCurrentIndex() from code does
    // not raise it, so the test emits it by hand.
    emit form.ComboBox1->textActivated(QStringLiteral("244"));
    EXPECT_TRUE(form.BitBtn1->isEnabled());
}

TEST(MasterFormTest, ReturnInTheExchangeBoxConfirms) {
    ui::TMasterForm form;
    form.ComboBox1->setCurrentText(QStringLiteral("44"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    form.ComboBox1->setFocus();
    // The key goes to the combo box and not to the OK button, so the box must let Return through
    // to the dialog. The count keeps its initial 100, so the exchange is the only text that had to
    // be set.
    QTest::keyClick(form.ComboBox1, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// One way of typing and confirming an exchange. The name becomes part of the test's name, so it
// may hold only letters and digits.
struct TypedExchangeCase {
    const char* name;
    // Whole lines with keys and line ends, since the test pastes them between two section
    // headings.
    const char* remembered;  // the Stations section's values
    const char* typed;
    Qt::Key confirm;  // the key after the exchange: Tab goes on to the count, Return is OK
    // The exchange expected in the document, in its numbers and in the profile.
    const char* station;
};

// MainWindowTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second ::testing::Test base.
class TypedExchangeTest : public MainWindowTest,
                          public ::testing::WithParamInterface<TypedExchangeCase> {};

// What the interviewer types is the exchange, however many remembered ones begin with it.
TEST_P(TypedExchangeTest, TheTypedExchangeIsTheOneUsed) {
    const TypedExchangeCase& c = GetParam();
    // The dialog opens on 441, which begins with the 44 that most cases type, so an automatic
    // completion would show up as 441.
    writeFile(profilePath(), std::string("[Stations]\r\n") + c.remembered +
                                 "[Settings]\r\nStation=441\r\nSelect=5\r\n");
    startMainWindow();
    QString shown;
    m_dialogs->then([&](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        form->activateWindow();
        form->ComboBox1->setFocus();
        QLineEdit* exchange = form->ComboBox1->lineEdit();
        // The proposed exchange is selected so that the first key replaces it; otherwise the typed
        // digits would join the old ones.
        exchange->selectAll();
        QTest::keyClicks(exchange, QString::fromUtf8(c.typed));
        // Read before the confirming key, to tell a completion during typing from one made on
        // leaving the field or on OK.
        shown = exchange->text();
        QTest::keyClick(exchange, c.confirm);
        // Tab only moves on to the count, so this path needs a Return there to confirm; the Return
        // cases have confirmed already.
        if (c.confirm == Qt::Key_Tab) {
            EXPECT_TRUE(form->Edit1->hasFocus());
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        }
        // A dialog the keys left open fails the test instead of waiting for ever.
        if (form->isVisible()) form->reject();
    });
    parts().actNew->trigger();

    EXPECT_EQ(shown, QString::fromUtf8(c.typed)) << "nothing was completed while typing";
    ASSERT_EQ(m_main->documents().size(), 1);
    EXPECT_EQ(ui::TelDoc->document().station(), std::stoi(c.station));
    // The dash belongs to the comparison: without it a number of exchange 441 would also pass for
    // 44.
    EXPECT_TRUE(number(ui::TelDoc, 0, 1).startsWith(QString::fromUtf8(c.station) + u'-'))
        << number(ui::TelDoc, 0, 1).toStdString();
    // The line end is part of the search for the same reason: Station=44 alone would also be found
    // in Station=441.
    EXPECT_NE(readFile(profilePath()).find(std::string("Station=") + c.station + "\r\n"),
              std::string::npos)
        << readFile(profilePath());
}

// The last case is the reverse of the first two: the longer exchange is typed while the shorter 44
// is remembered beside it.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedExchangeTest,
    ::testing::Values(
        TypedExchangeCase{"TabAfterAPrefixOfARememberedOne", "0=441\r\n", "44", Qt::Key_Tab, "44"},
        TypedExchangeCase{"ReturnAfterAPrefixOfARememberedOne", "0=441\r\n", "44", Qt::Key_Return,
                          "44"},
        TypedExchangeCase{"APrefixOfALongerOne", "0=10000\r\n", "44", Qt::Key_Return, "44"},
        TypedExchangeCase{"ARememberedOneTypedWhole", "0=441\r\n1=44\r\n", "441", Qt::Key_Tab,
                          "441"}),
    [](const auto& test) { return std::string(test.param.name); });

// A count that the OK button lets through, being a non-zero integer, but that the command refuses
// afterwards.
struct RefusalCase {
    const char* count;
    const char* words;  // part of the message that tells the reason
};

class CountRefusalTest : public MainWindowTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// Three windows come in turn: the dialog with the bad count, the message, and the same dialog
// again. Each has its own queued step, and the last one enters a count that works, so the command
// can finish.
TEST_P(CountRefusalTest, AnImpossibleCountIsToldAndTheDialogStaysOpenForACorrection) {
    startMainWindow();
    QString message;
    bool stillOpen = false;
    // Kept outside the steps because the third one compares its dialog with the one seen in the
    // first.
    ui::TMasterForm* form = nullptr;
    m_dialogs->then([&](QWidget* dialog) {
        form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        form->Edit1->setText(QString::fromUtf8(GetParam().count));
        form->BitBtn1->click();
    });
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    m_dialogs->then([&](QWidget* dialog) {
        // The same dialog comes back to the front once the message is gone.
        stillOpen = dialog == form;
        // The refused count must not have reached the settings; the file appears only after the
        // corrected OK.
        EXPECT_FALSE(QFile::exists(profilePath()));
        form->Edit1->setText(QStringLiteral("15"));
        form->BitBtn1->click();
    });
    parts().actNew->trigger();

    EXPECT_TRUE(message.startsWith(QStringLiteral("Quorlen: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().words))) << message.toStdString();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(m_main->documents().size(), 1);
    // 15 numbers fill 3 rows, so the list was made with the corrected count.
    EXPECT_EQ(ui::TelDoc->DataSource1->rowCount(), 3);
    EXPECT_NE(readFile(profilePath()).find("Select=15"), std::string::npos);
}

// The values lie on both sides of the range: -1 below it, 10001 just above it, and 2147483647 as
// the greatest count the OK check accepts.
INSTANTIATE_TEST_SUITE_P(Counts, CountRefusalTest,
                         ::testing::Values(RefusalCase{"-1", "от 1 до 10000"},
                                           RefusalCase{"10001", "от 1 до 10000"},
                                           RefusalCase{"2147483647", "от 1 до 10000"}));

TEST_F(NewDocumentTest, ABlacklistThatCoversPartOfTheExchangeLowersTheLimit) {
    // Builds 44-00-00 to 44-00-99, padding one-digit endings, so 7 gives 44-00-07. These 100
    // numbers leave 10000 - 100 = 9900 for the exchange, and 9901 is the smallest count to be
    // refused.
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "44-00-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    // Written before the start, so that the main window finds the blacklist in place.
    writeFile(blackListPath(), lines);
    startMainWindow();
    QString message;
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        form->Edit1->setText(QStringLiteral("9901"));
        form->BitBtn1->click();
    });
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    // The message leaves the dialog open, so it has to be cancelled for the command to return.
    m_dialogs->then([](QWidget* dialog) { static_cast<ui::TMasterForm*>(dialog)->reject(); });
    parts().actNew->trigger();
    EXPECT_TRUE(message.contains(QStringLiteral("от 1 до 9900"))) << message.toStdString();
    EXPECT_TRUE(m_main->documents().isEmpty());
}

// A clock whose day number leaves no digits for the modulus: every draw is the same number.
class StuckClock : public phonelist::Clock {
public:
    // Both readings are constants, so the outcome does not depend on the time at which the test
    // runs.
    double localDayNumber() const override { return 45000.0; }
    std::uint32_t utcMillisecondsOfDay() const override { return 1; }
};

TEST_F(NewDocumentTest, DrawsThatRunDryKeepWhatWasGeneratedAndTellTheUser) {
    startMainWindow();
    // Goes round the New dialog, because only a direct call of Generate() can pass an environment;
    // the exchange that the dialog would have set is therefore set by hand.
    ui::TTelDoc* document = m_main->createDocumentWindow();
    document->document().setStation(44);
    QString message;
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    StuckClock clock;
    phonelist::GenerateEnvironment environment;
    // The environment holds only a pointer, so the clock is declared first and outlives the call.
    environment.clock = &clock;
    const phonelist::GenerateResult result = document->Generate(10, environment);

    // Ten numbers are asked for, but every draw repeats the first, so one distinct number is all
    // that can be kept.
    EXPECT_EQ(result.produced, 1);
    // The user is told the result's own text behind the program's name, so the two cannot drift
    // apart.
    EXPECT_EQ(message, QStringLiteral("Quorlen: ") + QString::fromStdString(result.message()));
    ASSERT_EQ(document->DataSource1->rowCount(), 1) << number(document, 1, 1).toStdString();
    EXPECT_TRUE(number(document, 0, 1).startsWith(QStringLiteral("44-")));
    EXPECT_TRUE(document->DBGridEh1->isVisible());
}

}  // namespace
}  // namespace testing_ui
