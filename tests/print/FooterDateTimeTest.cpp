/*
 * Checks the date and time text of a print footer for several locales and times of day. Each case
 * supplies a locale, a time and the exact text expected, and the single test body joins that time
 * to one fixed date.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "print/DateTimeText.h"

namespace {

struct FooterDateCase {
    const char* name;
    QLocale::Language language;
    QLocale::Territory territory;
    QTime time;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; failures then show the case name.
void PrintTo(const FooterDateCase& c, std::ostream* os) { *os << c.name; }

class FooterDateTimeTest : public ::testing::TestWithParam<FooterDateCase> {};

TEST_P(FooterDateTimeTest, WritesShortDateAndLongTimeOfTheLocale) {
    const FooterDateCase& c = GetParam();
    // UTC keeps the result independent of the time zone of the machine, where a local midnight
    // could be skipped by a clock change.
    const QDateTime moment(QDate(2024, 3, 12), c.time, QTimeZone::utc());
    EXPECT_EQ(print::footerDateTime(moment, QLocale(c.language, c.territory)),
              QString::fromUtf8(c.expected));
}

// The time is dropped at exact midnight, to the millisecond: 00:00:00.001 still prints "00:00:00".
// Case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Moments, FooterDateTimeTest,
    ::testing::Values(FooterDateCase{"RussianAfternoon", QLocale::Russian, QLocale::Russia,
                                     QTime(14, 5, 7), "12.03.2024 14:05:07"},
                      FooterDateCase{"RussianMidnightIsDateOnly", QLocale::Russian, QLocale::Russia,
                                     QTime(0, 0), "12.03.2024"},
                      FooterDateCase{"OneMillisecondPastMidnightShowsTime", QLocale::Russian,
                                     QLocale::Russia, QTime(0, 0, 0, 1), "12.03.2024 00:00:00"},
                      FooterDateCase{"OneSecondBeforeMidnight", QLocale::Russian, QLocale::Russia,
                                     QTime(23, 59, 59), "12.03.2024 23:59:59"},
                      FooterDateCase{"AmericanTwelveHourClock", QLocale::English,
                                     QLocale::UnitedStates, QTime(14, 5, 7), "3/12/24 2:05:07 PM"},
                      FooterDateCase{"GermanMidnight", QLocale::German, QLocale::Germany,
                                     QTime(0, 0), "12.03.24"}),
    [](const ::testing::TestParamInfo<FooterDateCase>& test) { return test.param.name; });

}  // namespace
