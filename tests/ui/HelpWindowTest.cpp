#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include "TestSupport.h"
#include "phonelist/PhoneNumber.h"
#include "ui/document/TelDocUnit.h"
#include "ui/help/HelpViewer.h"
#include "ui/help/HelpWindow.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

const char* const kOldHelpFile = "D:\\Projects\\Products\\Quorlen\\QRLNHELP.HLP";

class HelpWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_previousGuide = ui::HelpViewer::guide();
        ui::HelpViewer::setGuide(ui::HelpViewer::builtInGuide());
        ui::HelpViewer::setHelpFile(QString::fromLatin1(kOldHelpFile));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        ui::HelpViewer::setGuide(m_previousGuide);
    }

    ui::HelpWindow* help() const { return ui::HelpViewer::window(); }

    /// Presses F1 with the focus in this widget of the main window.
    void pressF1In(QWidget* widget) {
        activateMainWindow();
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_F1);
    }

    QString m_previousGuide;
};

TEST_F(HelpWindowTest, TopicAndContextsOpenOneHelpWindowAtTheirSection) {
    startMainWindow();
    pressF1In(m_main.get());
    ui::HelpWindow* window = help();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("main"));

    ui::TTelDoc* document = newList();
    pressF1In(document->DBGridEh1);
    EXPECT_EQ(help(), window);
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("grid"));
    EXPECT_EQ(window->contents()->currentItem()->text(0), QStringLiteral("Работа с таблицей"));

    // The menu command goes back to the main window's section in the same window.
    window->hide();
    parts().N16->trigger();
    EXPECT_EQ(help(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("main"));
}

TEST_F(HelpWindowTest, ContentsEntriesAndLinksBringTheirSectionToTheTop) {
    startMainWindow();
    parts().N16->trigger();
    ui::HelpWindow* window = help();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* entry;
        const char* section;
    } cases[] = {{"Коды результата", "codes"},
                 {"Черный список", "blacklist"},
                 {"Как составить список", "new-list"}};
    for (const auto& c : cases) {
        const QList<QTreeWidgetItem*> found =
            window->contents()->findItems(QString::fromUtf8(c.entry), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << c.entry;
        window->contents()->setCurrentItem(found[0]);
        EXPECT_EQ(window->sectionAtTop(), QString::fromLatin1(c.section)) << c.entry;
    }
    // The guide's own links lead to a section the same way.
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("#grid")));
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("grid"));
}

TEST_F(HelpWindowTest, GuideListsEveryResultCodeOfTheForm) {
    startMainWindow();
    parts().N16->trigger();
    ASSERT_NE(help(), nullptr);
    const QString text = help()->browser()->toPlainText();
    for (const phonelist::ResultCode& code : phonelist::resultCodes()) {
        const QString legend = QString::fromUtf8(code.legend.data(), code.legend.size());
        EXPECT_TRUE(text.contains(QString::number(code.code) + QStringLiteral("\n") + legend))
            << code.code << " " << legend.toStdString();
    }
}

TEST_F(HelpWindowTest, SearchHighlightsEveryMatchAndEnterGoesToTheNext) {
    startMainWindow();
    parts().N16->trigger();
    ui::HelpWindow* window = help();
    ASSERT_NE(window, nullptr);

    // As typed, in capitals: the search ignores case.
    window->searchField()->setText(QStringLiteral("ЧЕРНЫЙ СПИСОК"));
    const int count = static_cast<int>(window->browser()->extraSelections().size());
    EXPECT_GE(count, 3);
    const QTextCursor first = window->currentMatch();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.selectedText().toLower(), QStringLiteral("черный список"));

    QTest::keyClick(window->searchField(), Qt::Key_Return);
    const QTextCursor second = window->currentMatch();
    EXPECT_NE(second.selectionStart(), first.selectionStart());
    EXPECT_EQ(second.selectedText().toLower(), QStringLiteral("черный список"));
    const QRect view = window->browser()->viewport()->rect();
    EXPECT_TRUE(view.intersects(window->browser()->cursorRect(second)));

    QTest::keyClick(window->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(window->currentMatch().selectionStart(), first.selectionStart());

    window->searchField()->setText(QStringLiteral("телепортация"));
    EXPECT_TRUE(window->currentMatch().isNull());
    EXPECT_TRUE(window->browser()->extraSelections().isEmpty());
}

TEST_F(HelpWindowTest, WithoutTheGuideHelpStillSaysTheHelpFileIsMissing) {
    ui::HelpViewer::setGuide(m_dir.filePath(QStringLiteral("no-such-guide.html")));
    startMainWindow();
    QString message;
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    parts().N16->trigger();
    EXPECT_EQ(message,
              QString(QStringLiteral("Quorlen: Справка недоступна: файл справки «%1» не найден."))
                  .arg(QString::fromLatin1(kOldHelpFile)));
    EXPECT_EQ(help(), nullptr);
    EXPECT_TRUE(m_main->isVisible());
}

}  // namespace
}  // namespace testing_ui
