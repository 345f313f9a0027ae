#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace pelora::platform {

// The system's default text for a date and time: its short date, then its long time without a
// time zone name.
QString defaultDateTimeText(const QDateTime& dt, const QLocale& locale = QLocale());

// Formats by a pattern of the classic date elements: "AM/PM" (12-hour clock, AM or PM in Latin
// letters), "hh", "h", "mm", "m", "ss", "s", "yyyy", "yy", "dddd", "ddd", "dd", "d", "mmmm", "mmm";
// ":" and "/" become the locale's separators; an "m" right after an hour element is minutes.
QString formatDateTime(const QDateTime& dt, const QString& pattern,
                       const QLocale& locale = QLocale());

}  // namespace pelora::platform
