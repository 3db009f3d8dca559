/*
 * Shows a file path under the About box's text in at most two lines, with the whole path in the
 * tooltip. showBlackListPath hands wrappedPath the label's font and its width at that moment, so a
 * later change of width does not wrap the path anew.
 */
#include "AboutUnit.h"

#include <QFontMetrics>
#include <QStringList>

#include "ui/common/DialogFrame.h"
#include "ui/common/NativePath.h"

namespace ui {

namespace {

constexpr int kPathLines = 2;

}  // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    fixDialogBorder(this);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showBlackListPath(const QString& path) {
    const QString shown = displayPath(path);
    Copyright->setToolTip(shown);
    Copyright->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Copyright->setText(
        QStringLiteral("Черный список:\n") +
        wrappedPath(shown, Copyright->fontMetrics(), Copyright->width(), kPathLines));
}

void TAboutBox::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    QDialog::showEvent(event);
}

QString wrappedPath(const QString& path, const QFontMetrics& metrics, int width, int maxLines) {
    QStringList lines;
    qsizetype start = 0;
    // Each piece takes at least one character, so the loop moves on even when width is too narrow
    // for it.
    while (start < path.size()) {
        // The longest piece from start that fits, preferably ending just after a "/".
        qsizetype end = start + 1;
        qsizetype lastBreak = -1;
        while (end < path.size() &&
               metrics.horizontalAdvance(path.sliced(start, end + 1 - start)) <= width) {
            ++end;
            if (path[end - 1] == u'/') lastBreak = end;
        }
        if (end < path.size() && lastBreak > start) end = lastBreak;
        lines.append(path.sliced(start, end - start));
        start = end;
    }
    // The pieces drop no characters, so joining them gives back the path's tail: with maxLines 2
    // and four pieces, the first stays and the other three become one line, cut on the left if too
    // long. A maxLines of 0 sets no limit.
    if (maxLines > 0 && lines.size() > maxLines) {
        const QString rest = lines.sliced(maxLines - 1).join(QString());
        lines.resize(maxLines - 1);
        lines.append(metrics.elidedText(rest, Qt::ElideLeft, width));
    }
    return lines.join(u'\n');
}

}  // namespace ui
