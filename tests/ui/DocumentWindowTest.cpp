/*
 * Takes one document window from generation to closing inside a plain QMdiArea, with no main
 * window. The blacklist and the save callback are handed in by the test, which can therefore watch
 * both. The answers to the save question and to the blacklist review are queued before the close,
 * since the close opens these dialogs one after the other.
 */
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include "TestSupport.h"
#include "phonelist/Blacklist.h"
#include "ui/document/BlackListUnit.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

// A document window in a bare frame: everything it needs is what it was given.
TEST(DocumentWindowTest, AListInABareFrameUsesOnlyWhatItWasGiven) {
    ASSERT_EQ(ui::MainForm, nullptr);
    DialogDriver dialogs;
    QMdiArea frame;
    frame.show();
    phonelist::Blacklist blacklist;
    QList<ui::TTelDoc*> saved;
    QPointer<ui::TTelDoc> document = new ui::TTelDoc(frame, blacklist, [&](ui::TTelDoc& list) {
        saved.append(&list);
        // The callback clears the flag itself, which gives the second modifiedChanged signal; the
        // first came from Generate, and the code set later adds none.
        list.SetModified(false);
        return ui::SaveResult::Saved;
    });
    QSignalSpy modified(document.data(), &ui::TTelDoc::modifiedChanged);

    document->document().setStation(44);
    document->Generate(5);
    ASSERT_EQ(modified.count(), 1);
    EXPECT_TRUE(modified.at(0).at(0).toBool());

    const QModelIndex code = document->DataSource1->index(0, 1);
    ASSERT_TRUE(document->DataSource1->setData(code, QStringLiteral("99")));
    const QString notExisting = document->DataSource1->index(0, 0).data().toString();

    dialogs.then([](QWidget* box) { clickMessageButton(box, QMessageBox::Save); });
    dialogs.then([](QWidget* dialog) {
        auto* review = qobject_cast<ui::TBlackListForm*>(dialog);
        ASSERT_NE(review, nullptr) << dialogText(dialog).toStdString();
        review->BitBtn1->click();
    });
    document->subWindow()->close();
    // The window's deletion is only posted by the close, so the QPointer becomes null after these
    // events are sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(saved.size(), 1) << "the save question saves through the given service";
    EXPECT_EQ(modified.count(), 2);
    EXPECT_FALSE(modified.at(1).at(0).toBool());
    EXPECT_EQ(QString::fromStdString(blacklist.text()), notExisting + QStringLiteral("\r\n"))
        << "the number marked 99 went to the given blacklist";
    EXPECT_TRUE(document.isNull());
    EXPECT_EQ(dialogs.pending(), 0) << dialogs.seen().join(QStringLiteral(" | ")).toStdString();
}

}  // namespace
}  // namespace testing_ui
