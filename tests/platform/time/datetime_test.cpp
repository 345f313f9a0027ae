// The platform's date and time texts: the default form and formatting by pattern.
#include "platform/time/datetime.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

namespace pelora::platform {
namespace {

TEST(DateTimeTest, TimeAndDatePatternsUnderEnglishAndJapaneseSettings) {
    struct Case {
        const char* name;
        QDateTime at;
        // One text serves both locales, because AM and PM stay in Latin letters under Japanese
        // too. Only the weekday differs, so the date has two columns.
        QString time;
        QString dateEn;
        QString dateJa;
    };
    const QDate jan5(2024, 1, 5);
    // The hours cover both ends of the 12-hour clock: 0:30 reads 12:30 AM, 12:00 reads 12:00 PM
    // and 15:07 reads 03:07 PM.
    const Case cases[] = {
        {"after midnight", QDateTime(jan5, QTime(0, 30, 0)), u"AM  12:30:00"_qs, u"2024/1/5 Fri"_qs,
         u"2024/1/5 金"_qs},
        {"last second of the morning", QDateTime(jan5, QTime(11, 59, 59)), u"AM  11:59:59"_qs,
         u"2024/1/5 Fri"_qs, u"2024/1/5 金"_qs},
        {"noon", QDateTime(jan5, QTime(12, 0, 0)), u"PM  12:00:00"_qs, u"2024/1/5 Fri"_qs,
         u"2024/1/5 金"_qs},
        {"afternoon", QDateTime(jan5, QTime(15, 7, 9)), u"PM  03:07:09"_qs, u"2024/1/5 Fri"_qs,
         u"2024/1/5 金"_qs},
        {"two-digit month and day", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)),
         u"PM  11:59:59"_qs, u"2024/12/31 Tue"_qs, u"2024/12/31 火"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatDateTime(c.at, u"AM/PM  hh:mm:ss"_qs, QLocale(u"en_US"_qs)), c.time);
        EXPECT_EQ(formatDateTime(c.at, u"AM/PM  hh:mm:ss"_qs, QLocale(u"ja_JP"_qs)), c.time);
        // Here m is the month without a leading zero, while mm after hh above is the minutes.
        EXPECT_EQ(formatDateTime(c.at, u"yyyy/m/d ddd"_qs, QLocale(u"en_US"_qs)), c.dateEn);
        EXPECT_EQ(formatDateTime(c.at, u"yyyy/m/d ddd"_qs, QLocale(u"ja_JP"_qs)), c.dateJa);
    }
}

TEST(DateTimeTest, SeparatorsComeFromTheLocale) {
    const QDateTime at(QDate(2024, 1, 5), QTime(15, 7, 9));
    // The slash in a pattern stands for the locale's date separator, which is a dot in German.
    EXPECT_EQ(formatDateTime(at, u"yyyy/m/d"_qs, QLocale(u"de_DE"_qs)), u"2024.1.5"_qs);
    // Without AM/PM in the pattern, hh counts 24 hours: 15 here, 03 in the test above.
    EXPECT_EQ(formatDateTime(at, u"hh:mm:ss"_qs, QLocale(u"de_DE"_qs)), u"15:07:09"_qs);
}

TEST(DateTimeTest, DefaultTextFollowsTheLocale) {
    const QDateTime when(QDate(2024, 1, 5), QTime(15, 7, 9));
    struct Case {
        const char* locale;
        QString text;
    };
    const Case cases[] = {
        {"ja_JP", u"2024/01/05 15:07:09"_qs},
        {"en_US", u"1/5/24 3:07:09\u202FPM"_qs},
        {"de_DE", u"05.01.24 15:07:09"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QString got = defaultDateTimeText(when, QLocale(QString::fromLatin1(c.locale)));
        // This changes every plain space, also the one between date and time, so the expected text
        // gets the same replacement before they are compared.
        got.replace(u' ', u'\u202F');  // CLDR versions differ in the space before AM/PM
        QString want = c.text;
        want.replace(u' ', u'\u202F');
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace pelora::platform
