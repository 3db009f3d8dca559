/*
 * Checks what an assistive tool and a keyboard user get from the program's windows: names for the
 * controls and access keys for buttons and labelled fields. The helpers walk a window's widget
 * tree, leave out what the user cannot reach and record failures with EXPECT, so one run lists all
 * the offenders it finds. The dialog tests build and show a form directly. The document tests
 * start the main window in their fixture, open a list in it and look at its grid or at the
 * question asked when it closes.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include "TestSupport.h"
#include "ui/document/BlackListUnit.h"
#include "ui/document/PhoneGrid.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/MasterUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

// Strips the ampersands, so that names can be compared without fixing which letter carries the
// access key.
QString withoutAccessKeys(QString text) { return text.remove(QLatin1Char('&')); }

/// The name an assistive tool gives a widget: its accessible name or, where the platform
/// names a box by its text (a combo box), the label the box is labelled by.
QString accessibleName(QWidget* widget) {
    // The interface belongs to Qt's accessibility cache, so callers here do not delete it.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face == nullptr) return {};
    if (qobject_cast<QComboBox*>(widget) != nullptr) {
        // The search asks for Label relations only and takes the first one that has an object
        // behind it. In a form this is the QLabel whose buddy is the box.
        for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
            if (label != nullptr) return label->text(QAccessible::Name);
        }
        // A combo box without a label counts as unnamed, even if the platform would read out its
        // current text. The empty result then fails expectEveryControlNamed.
        return {};
    }
    return face->text(QAccessible::Name);
}

/// The controls of a window the user can reach: buttons, edit and combo boxes, lists and
/// grids with their headers. A combo box's own line edit is a part of the box; a control that
/// is disabled for good and takes no focus, as a grid's corner button without a use, is none.
QList<QWidget*> controlsOf(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Visibility is judged relative to the window, so a control on a hidden panel is left out
        // whether or not the window itself is on screen.
        if (!widget->isVisibleTo(window)) continue;
        // Both conditions must hold before a control is skipped. One that is disabled just for now
        // keeps its focus policy, and must still have a name.
        if (!widget->isEnabled() && widget->focusPolicy() == Qt::NoFocus) continue;
        if (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) continue;
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            qobject_cast<QAbstractItemView*>(widget)) {
            controls << widget;
        }
    }
    return controls;
}

void expectEveryControlNamed(QWidget* window) {
    const QList<QWidget*> controls = controlsOf(window);
    // An empty list would let the loop below pass without checking anything.
    EXPECT_FALSE(controls.isEmpty());
    for (QWidget* control : controls) {
        EXPECT_FALSE(accessibleName(control).isEmpty())
            << window->objectName().toStdString() << ": " << control->objectName().toStdString()
            << " (" << control->metaObject()->className() << ")";
    }
}

/// Every button and every label with a buddy has an access key, none of them the same.
void expectAccessKeys(QWidget* window) {
    // Buttons and labels share this one list, because they compete for the same Alt keys within a
    // window.
    QList<QKeySequence> keys;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
            text = label->text();
        } else {
            // A label without a buddy has nowhere to send the focus, so it needs no access key.
            continue;
        }
        // mnemonic() turns the letter after the ampersand into a shortcut, so "&Да" gives Alt+Д,
        // and a text without an ampersand gives an empty sequence. The empty sequence is collected
        // too, so a second text without a key also fails the check for repeats.
        const QKeySequence key = QKeySequence::mnemonic(text);
        EXPECT_FALSE(key.isEmpty()) << window->objectName().toStdString() << ": "
                                    << text.toStdString() << " has no access key";
        EXPECT_FALSE(keys.contains(key)) << text.toStdString() << " repeats an access key";
        keys << key;
    }
}

TEST(AccessibilityTest, TheNewDialogsFieldsAreNamedByTheirLabelsAndHaveAccessKeys) {
    ui::TMasterForm form;
    form.show();
    EXPECT_EQ(accessibleName(form.ComboBox1), QStringLiteral("Выберите № станции"));
    EXPECT_EQ(accessibleName(form.Edit1), QStringLiteral("Количество номеров"));
    // The buddy link does two jobs: it gives the field its accessible name and makes the label's
    // access key lead to the field. These two checks show which link is missing if the others
    // fail.
    EXPECT_EQ(form.Label1->buddy(), form.ComboBox1);
    EXPECT_EQ(form.Label2->buddy(), form.Edit1);
    expectEveryControlNamed(&form);
    expectAccessKeys(&form);

    // The count's access key takes the focus to its field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The focus starts on the other field, so that finding it on Edit1 at the end proves the key
    // moved it.
    form.ComboBox1->setFocus();
    const QKeyCombination key = QKeySequence::mnemonic(form.Label2->text())[0];
    ASSERT_EQ(key.keyboardModifiers(), Qt::AltModifier);
    // The event goes to the form, not to the field, as the shortcut has to find its target itself.
    // Qt's code for a letter key is that of the capital letter, so the character is lowered to
    // match a press without Shift.
    QTest::sendKeyEvent(QTest::Click, &form, key.key(), QString(QChar(key.key())).toLower(),
                        Qt::AltModifier);
    EXPECT_TRUE(form.Edit1->hasFocus());
}

TEST(AccessibilityTest, TheBlacklistReviewIsNamedAndHasAccessKeys) {
    ui::TBlackListForm review;
    review.show();
    EXPECT_EQ(accessibleName(review.Memo1), QStringLiteral("Номера для черного списка"));
    expectEveryControlNamed(&review);
    expectAccessKeys(&review);
}

class DocumentAccessibilityTest : public MainWindowTest {
protected:
    // The base fixture is set up first, since startMainWindow and the tests work with what it
    // prepares.
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }
};

TEST_F(DocumentAccessibilityTest, TheGridIsNamedAndEachLowerTitleSaysWhichTelephoneItIsUnder) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    expectEveryControlNamed(document);
    EXPECT_EQ(accessibleName(document->DBGridEh1), QStringLiteral("Список телефонов"));

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(document->DBGridEh1);
    ASSERT_NE(grid, nullptr);
    QStringList columns;
    QStringList rows;
    // An accessible table lists its headers and cells together as children, so they are told apart
    // by role. The order of the children is kept, which lets the lists below check the order of
    // the titles too.
    for (int k = 0; k < grid->childCount(); ++k) {
        QAccessibleInterface* child = grid->child(k);
        if (child->role() == QAccessible::ColumnHeader) columns << child->text(QAccessible::Name);
        if (child->role() == QAccessible::RowHeader) rows << child->text(QAccessible::Name);
    }
    // Five telephones with three lower titles each make 15 names, from "Телефон 1, Номер",
    // "Телефон 1, Код рез." and "Телефон 1, Примеч." to "Телефон 5, Примеч.". Without the
    // telephone's number a listener would hear the same three titles five times.
    QStringList expected;
    for (int slot = 1; slot <= 5; ++slot) {
        for (const char* lower : {"Номер", "Код рез.", "Примеч."}) {
            expected << QStringLiteral("Телефон %1, %2").arg(slot).arg(QString::fromUtf8(lower));
        }
    }
    EXPECT_EQ(columns, expected);
    // Ten numbers at five to a row fill two rows.
    EXPECT_EQ(rows, QStringList({QStringLiteral("Строка 1"), QStringLiteral("Строка 2")}));
}

TEST_F(DocumentAccessibilityTest, TheSaveQuestionsButtonsAreNamedAndHaveAccessKeys) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    QStringList names;
    // The answer is queued before close() is called, because close() does not return until the
    // question has been answered.
    m_dialogs->then([&](QWidget* box) {
        expectEveryControlNamed(box);
        expectAccessKeys(box);
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(box)) names << withoutAccessKeys(accessibleName(button));
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    document->subWindow()->close();
    // Sorting makes the check independent of the order in which the box holds its buttons, which
    // can differ between platforms.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Не сохранять"), QStringLiteral("Отмена"),
                                  QStringLiteral("Сохранить")}));
    // Escape counts as Отмена, so the list must still be open after the attempt to close it.
    EXPECT_EQ(m_main->documents(), QList<ui::TTelDoc*>{document});
}

}  // namespace
}  // namespace testing_ui
