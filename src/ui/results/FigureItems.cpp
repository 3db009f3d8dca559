/*
 * Builds the read-only cells of the results' tables. The count and rate cells both go through
 * numberItem, which keeps a sort value beside the shown text; a plain textItem has none, so a
 * table sorting by kSortRole must add it.
 */
#include "FigureItems.h"

#include <QHeaderView>
#include <QStandardItem>
#include <QTableView>

#include "report/SummaryText.h"

namespace ui {

QString percentText(std::optional<double> fraction) {
    return QString::fromStdString(report::percentText(fraction));
}

QStandardItem* textItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

QStandardItem* numberItem(const QString& text, double sortValue) {
    QStandardItem* item = textItem(text);
    item->setData(sortValue, kSortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QStandardItem* countItem(std::int64_t count) {
    return numberItem(QString::number(count), static_cast<double>(count));
}

QStandardItem* rateItem(std::optional<double> rate) {
    // A rate of 0 sorts as 0.0, a missing one as -1.0.
    return numberItem(percentText(rate), rate ? *rate : -1.0);
}

void compactRows(QTableView* view) {
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
}

}  // namespace ui
