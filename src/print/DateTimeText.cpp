#include "DateTimeText.h"

namespace print {

QString footerDateTime(const QDateTime& moment, const QLocale& locale) {
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    if (moment.time() == QTime(0, 0)) return date;
    // Formatted as a date-time, not as a bare time, so that a zone in the long format is the
    // moment's own zone.
    return date + QLatin1Char(' ') +
           locale.toString(moment, locale.timeFormat(QLocale::LongFormat));
}

}  // namespace print
