#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace print {

/// The moment as the page footer shows it: the locale's short date, a space and its long
/// time, or only the date when the time of day is exactly midnight.
QString footerDateTime(const QDateTime& moment = QDateTime::currentDateTime(),
                       const QLocale& locale = QLocale::system());

}  // namespace print
