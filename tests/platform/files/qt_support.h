#pragma once

// Qt values in tests: building them from char16_t literals unit by unit (lone surrogates
// included), and readable gtest output with code units outside ASCII shown as \uXXXX.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F) {
            *out << static_cast<char>(u);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(u));
            *out << buffer;
        }
    }
    *out << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) *out << ", ";
        PrintTo(list[i], out);
    }
    *out << '}';
}

inline void PrintTo(const QDateTime& time, std::ostream* out) {
    *out << time.toString(Qt::ISODate).toStdString();
}

namespace pelora::platform::fstest {

inline QString q(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

inline QStringList qlist(const std::vector<std::u16string_view>& items) {
    QStringList list;
    for (const std::u16string_view item : items) list.push_back(q(item));
    return list;
}

}  // namespace pelora::platform::fstest
