/*
 * Shows lines in an editable memo painted in the tool tip colours and gives them back tidied. The
 * buttons only close the dialog with a result; the text is read through confirmedText.
 */
#include "BlackListUnit.h"

#include "ui/common/DialogFrame.h"
#include "ui/common/HelpContext.h"

namespace ui {

TBlackListForm::TBlackListForm(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    fixDialogBorder(this);
    setHelpContext(*this, HelpContext::Blacklist);
    QPalette colors = Memo1->palette();
    colors.setColor(QPalette::Base, colors.color(QPalette::ToolTipBase));
    colors.setColor(QPalette::Text, colors.color(QPalette::ToolTipText));
    Memo1->setPalette(colors);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

QString TBlackListForm::confirmedText() const {
    QString text;
    const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Tabs turn into spaces before the trim: "\t12\t34 " becomes "12 34", and a line of tabs
        // alone becomes empty and is dropped.
        line = line.replace(QLatin1Char('\t'), QLatin1Char(' ')).trimmed();
        if (!line.isEmpty()) text += line + QLatin1Char('\n');
    }
    return text;
}

void TBlackListForm::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    QDialog::showEvent(event);
}

}  // namespace ui
