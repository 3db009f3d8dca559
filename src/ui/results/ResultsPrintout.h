#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "report/Outcomes.h"

class QAbstractItemModel;
class QPrinter;

namespace ui {

/// What a printout of the results holds: the figures shown with their chart and, for a
/// folder, its lines per list in their on-screen order.
struct ResultsPrintout {
    QString heading;
    /// The folder the figures come from, as the windows hold paths: the folder's, or the
    /// list file's; empty for a list never saved.
    QString folder;
    /// When it is printed, for the foot of every page.
    QDateTime printedAt = QDateTime::currentDateTime();
    const report::Summary* summary = nullptr;
    /// The lines per list, or null for a single list.
    const QAbstractItemModel* lists = nullptr;
    /// The files of the folder that could not be read, with their reasons.
    QStringList failures;
};

/// The totals line of a summary, as the window shows it and the printout prints it.
QString totalsLine(const report::Summary& summary);

/// Paints the printout on the printer's pages, going on to a new page wherever the next
/// part does not fit; a table that goes on carries its header again. Every page's foot
/// holds the time it was printed and "Стр. N из M".
void paintResults(QPrinter& printer, const ResultsPrintout& printout);

}  // namespace ui
