#pragma once

#include <utility>
#include <vector>

#include <QHeaderView>

namespace ui {

/// A horizontal header of two rows. Each section title reads "upper|lower"; adjacent sections
/// with equal upper parts share one upper cell across their width.
class TwoLevelHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TwoLevelHeaderView(QWidget* parent = nullptr);

    QString upperTitle(int logicalIndex) const;
    QString lowerTitle(int logicalIndex) const;
    /// Runs of adjacent sections with equal upper titles, as {first, count} pairs.
    std::vector<std::pair<int, int>> upperSpans() const;

    /// The pixels of a section's width that its title cannot use.
    int textPadding() const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QString title(int logicalIndex) const;
    std::pair<int, int> spanOf(int logicalIndex) const;
    void paintCell(QPainter* painter, const QRect& rect, int logicalIndex,
                   const QString& text) const;
    int rowHeight() const;
};

}  // namespace ui
