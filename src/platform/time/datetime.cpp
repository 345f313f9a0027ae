/*
 * Turns a date and time into text, either from the locale's own formats or by walking a pattern
 * from left to right. The walk takes one run of a repeated letter at a time; the letter and the
 * run's length choose what is written. A flag is carried from run to run, since an "m" can mean
 * minutes or month. Both ways take separators from the locale's short formats through the same
 * helper.
 */
#include "datetime.h"

namespace pelora::platform {
namespace {

// The first punctuation of a locale's format, or the fallback.
QChar separatorIn(const QString& format, QChar fallback) {
    // Letters are the format's fields and apostrophes quote literal text, so "dd.MM.yyyy" gives
    // "." and "HH:mm" gives ":".
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != u'\'') return c;
    return fallback;
}

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

QString defaultDateTimeText(const QDateTime& dt, const QLocale& locale) {
#ifdef _WIN32
    // The user's own long time form from the regional settings, which names no time zone.
    if (locale == QLocale::system())
        return locale.toString(dt.date(), QLocale::ShortFormat) + u' ' +
               locale.toString(dt.time(), QLocale::LongFormat);
#endif
    // The short time with seconds added, so no time zone name creeps in.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (!time.contains(u's')) {
        // The search is case-sensitive. In "h:mm AP" it finds 2, and the format becomes "h:mm:ss
        // AP"; a format without "mm" stays without seconds.
        const int m = static_cast<int>(time.lastIndexOf(QStringLiteral("mm")));
        const QChar sep = separatorIn(time, u':');
        if (m >= 0) time.insert(m + 2, QString(sep) + QStringLiteral("ss"));
    }
    return locale.toString(dt.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(dt.time(), time);
}

QString formatDateTime(const QDateTime& dt, const QString& pattern, const QLocale& locale) {
    const QDate date = dt.date();
    const QTime time = dt.time();
    const QChar timeSep = separatorIn(locale.timeFormat(QLocale::ShortFormat), u':');
    const QChar dateSep = separatorIn(locale.dateFormat(QLocale::ShortFormat), u'/');
    // Looked up before the walk, because in "h:mm AM/PM" the hour is written before the marker is
    // reached.
    const bool twelve = pattern.contains(QStringLiteral("AM/PM"), Qt::CaseInsensitive);

    QString out;
    bool afterHour = false;  // an "m" after an hour element counts minutes
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        // Tested ahead of the runs, or the "M" would be read as a month or minutes. Near the end
        // mid gives fewer than five characters, which cannot match.
        const QString ampm = pattern.mid(i, 5);
        if (ampm.compare(QStringLiteral("AM/PM"), Qt::CaseInsensitive) == 0) {
            const bool am = time.hour() < 12;
            const bool lower = ampm.at(0).isLower();
            out += am ? (lower ? QStringLiteral("am") : QStringLiteral("AM"))
                      : (lower ? QStringLiteral("pm") : QStringLiteral("PM"));
            i += 5;
            continue;
        }
        const QChar c = pattern.at(i).toLower();
        qsizetype run = 1;
        while (i + run < n && pattern.at(i + run).toLower() == c) ++run;
        switch (c.unicode()) {
            case u'h': {
                int h = time.hour();
                // Hours 0 and 12 both give 12, and 13 gives 1.
                if (twelve) h = h % 12 == 0 ? 12 : h % 12;
                out += run >= 2 ? two(h) : QString::number(h);
                afterHour = true;
                break;
            }
            case u'n':
                out += run >= 2 ? two(time.minute()) : QString::number(time.minute());
                break;
            case u's':
                out += run >= 2 ? two(time.second()) : QString::number(time.second());
                afterHour = false;
                break;
            case u'm':
                // The flag outlasts separators and literal text, so "hh:mm" gives minutes; it is
                // cleared below, so a second "mm" is the month. Three or more letters name the
                // month even after an hour.
                if (afterHour && run <= 2) {
                    out += run == 2 ? two(time.minute()) : QString::number(time.minute());
                } else if (run == 1) {
                    out += QString::number(date.month());
                } else if (run == 2) {
                    out += two(date.month());
                } else {
                    out += locale.monthName(date.month(),
                                            run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                }
                afterHour = false;
                break;
            case u'd':
                if (run == 1)
                    out += QString::number(date.day());
                else if (run == 2)
                    out += two(date.day());
                else
                    out += locale.dayName(date.dayOfWeek(),
                                          run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                afterHour = false;
                break;
            case u'y':
                // The year 2007 gives "07" for "y" or "yy", and "2007" for longer runs.
                out += run >= 3 ? QString::number(date.year()) : two(date.year() % 100);
                afterHour = false;
                break;
            case u':':
                out += QString(run, timeSep);
                break;
            case u'/':
                out += QString(run, dateSep);
                break;
            default:
                // Copied from the pattern, as c has lost its case.
                out += pattern.mid(i, run);
                break;
        }
        i += run;
    }
    return out;
}

}  // namespace pelora::platform
