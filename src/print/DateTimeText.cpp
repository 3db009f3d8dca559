#include "DateTimeText.h"

#include <QRegularExpression>

namespace print {

QString footerDateTime(const QDateTime& moment, const QLocale& locale) {
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    if (moment.time() == QTime(0, 0)) return date;
    // Qt's long time formats end in the time zone's name, which the user's long time format
    // on a form does not show.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return date + QLatin1Char(' ') + locale.toString(moment.time(), format.trimmed());
}

}  // namespace print
