/*
 * Paints a one-line text, cut with an ellipsis when it is wider than the label, and turns a click
 * or an activating key into one signal. The two size hints cap the width asked for, while isElided
 * compares the whole text with the width actually given. paintEvent draws the text itself only
 * when isElided says it is cut; otherwise QLabel does.
 */
#include "ElidedLabel.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace ui {

namespace {

// What the label asks for at most, and the least it takes, in average characters: room for
// a short state, and the rest of a long message in the tool tip.
constexpr int kMostCharacters = 60;
constexpr int kLeastCharacters = 8;

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // As plain text, a message holding something like a tag is painted as written, which is also
    // how isElided measures it.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text, const QString& hint) {
    setText(text);
    setToolTip(hint.isEmpty() ? text : text + QStringLiteral("\n\n") + hint);
    updateGeometry();
}

bool ElidedLabel::isElided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize ElidedLabel::sizeHint() const {
    const QSize whole = QLabel::sizeHint();
    const int most = fontMetrics().averageCharWidth() * kMostCharacters;
    // With an average character of 7 pixels the cap is 60 * 7 = 420: a label needing 300 asks for
    // 300, one needing 900 for 420.
    return {std::min(whole.width(), most), whole.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    const int least = fontMetrics().averageCharWidth() * kLeastCharacters;
    return {std::min(whole.width(), least), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    const auto flags =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt());
    style()->drawItemText(&painter, room, flags, palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the label and released outside it is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void ElidedLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace ui
