#pragma once

#include <QMetaType>
#include <Qt>

namespace ui {

/// What a model tells TwoLevelHeaderView of a horizontal section, beside its display text.
enum class HeaderRole : int {
    UpperTitle = Qt::UserRole + 1,  ///< QString: the title of the upper row
    LowerTitle,                     ///< QString: the title of the lower row
    UpperSpan,                      ///< HeaderSpan: the sections that share the upper cell
};

/// A run of adjacent sections under one upper title.
struct HeaderSpan {
    int first = 0;
    int count = 1;
};

}  // namespace ui

Q_DECLARE_METATYPE(ui::HeaderSpan)
