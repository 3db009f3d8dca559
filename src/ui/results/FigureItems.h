#pragma once

#include <cstdint>
#include <optional>

#include <QString>

class QStandardItem;
class QTableView;

namespace ui {

// The cells of the results' tables: the codes of a summary, the lines per list.

/// The role the tables sort by: numbers as numbers, not as their text.
inline constexpr int kSortRole = Qt::UserRole + 1;

/// A rate or share as the window shows it, "12,5 %", or "—" for none.
QString percentText(std::optional<double> fraction);

/// A cell of text that cannot be edited.
QStandardItem* textItem(const QString& text);
/// A number's cell, right aligned, sorting by sortValue.
QStandardItem* numberItem(const QString& text, double sortValue);
QStandardItem* countItem(std::int64_t count);
/// A rate's cell; a rate without a value sorts below every rate that has one.
QStandardItem* rateItem(std::optional<double> rate);

/// Rows as high as a line of text, so a table shows every code without scrolling.
void compactRows(QTableView* view);

}  // namespace ui
