#pragma once

#include <utility>
#include <vector>

#include <QHeaderView>

#include "HeaderRole.h"

namespace ui {

/// A horizontal header of two rows. The model gives each section its titles and the run of
/// sections whose upper cell it shares through the roles of HeaderRole; a section the model
/// says nothing of shows its display text below an empty upper cell of its own.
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
    QVariant sectionData(int logicalIndex, HeaderRole role) const;
    HeaderSpan spanOf(int logicalIndex) const;
    void paintCell(QPainter* painter, const QRect& rect, int logicalIndex,
                   const QString& text) const;
    int rowHeight() const;
};

}  // namespace ui
