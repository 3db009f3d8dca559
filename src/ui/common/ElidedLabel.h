#pragma once

#include <QLabel>

namespace ui {

/// A one-line label of the status bar whose text may be long (a server's message): it asks
/// for no more room than a few words, never widening its window, and paints what does not fit
/// as "…". text() stays whole, for the tool tip and screen readers. A click, or Enter or
/// Space while it has the focus, is clicked().
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    /// Sets the text and the tool tip: the whole text, and a hint after it when given.
    void setFullText(const QString& text, const QString& hint = {});
    /// Whether the text is cut at the width the label has now.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
