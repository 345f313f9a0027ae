/*
 * Ranges are clamped here before the shared model is asked for their units; comparing and printing
 * go through the same reads.
 */
#include "platform/text/text.h"

#include <algorithm>
#include <ostream>

namespace pelora::text {

QString Text::mid(qsizetype pos, qsizetype n) const {
    const qsizetype size = this->size();
    if (pos >= size || n == 0) return QString();
    qsizetype from = pos;
    // Comparing n with what is left avoids overflow in pos + n. A negative pos uses up part of n:
    // pos -2, n 5 gives [0, 3).
    qsizetype to = n < 0 ? size : (n > size - std::max<qsizetype>(pos, 0) ? size : pos + n);
    from = std::max<qsizetype>(from, 0);
    to = std::clamp<qsizetype>(to, from, size);
    return m_model->text(from, to);
}

QChar Text::at(qsizetype i) const {
    if (i < 0 || i >= size()) return QChar();
    char16_t u = 0;
    m_model->decode(i, i + 1, &u);
    return QChar(u);
}

bool operator==(const Text& a, const QString& b) {
    return a.size() == b.size() && a.toString() == b;
}

bool operator==(const Text& a, const Text& b) {
    // Sharing a model, or differing in size, settles it without decoding either text.
    return a.isSharedWith(b) || (a.size() == b.size() && a.toString() == b.toString());
}

std::ostream& operator<<(std::ostream& o, const Text& t) {
    constexpr qsizetype kShown = 200;
    o << '"' << t.left(kShown).toStdString() << (t.size() > kShown ? "..." : "") << "\" ("
      << t.size() << " units)";
    return o;
}

}  // namespace pelora::text
