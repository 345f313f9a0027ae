#include <QChar>
#include <QDir>
#include <QStringView>
#include <optional>
#include <utility>

#include "platform/encodings/cp932.h"
#include "platform/encodings/utf8_sequence.h"
#include "platform/files/file_system.h"
#include "platform/files/wildcard.h"

namespace pelora::platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // byte b (0x80..0xFF) is kept as U+DC00 + b
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Walks text by code point; a lone surrogate comes out as itself (flagged lone).
template <typename Visit>
void forEachCodePoint(const QString& text, Visit visit) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            visit(QChar::surrogateToUcs4(u, text[i + 1].unicode()), false);
            ++i;
        } else {
            visit(char32_t{u}, QChar::isSurrogate(u));
        }
    }
}

std::u32string foldedCodePoints(const QString& text) {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    forEachCodePoint(
        text, [&](char32_t c, bool lone) { out.push_back(lone ? c : QChar::toCaseFolded(c)); });
    return out;
}

// Greedy glob match that only ever returns to the latest "*": O(name x pattern) at worst,
// never exponential however many stars the pattern has.
bool globMatches(const std::u32string& glob, const std::u32string& name) {
    std::size_t g = 0;
    std::size_t n = 0;
    std::size_t star = std::u32string::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (g < glob.size() && glob[g] == U'*') {
            star = g++;
            resume = n;
        } else if (g < glob.size() && (glob[g] == U'?' || glob[g] == name[n])) {
            ++g;
            ++n;
        } else if (star != std::u32string::npos) {
            g = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == U'*') ++g;
    return g == glob.size();
}

}  // namespace

QString decodeFileName(const char* bytes, std::size_t size) {
    // Every byte yields at most one UTF-16 unit (four-byte sequences yield two), so size is enough.
    QString out(static_cast<qsizetype>(size), Qt::Uninitialized);
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *w++ = b;
            ++i;
            continue;
        }
        const std::size_t length = utf8::wellFormedLength(p + i, size - i);
        if (length == 0) {
            *w++ = static_cast<char16_t>(kEscapeBase + b);
            ++i;
            continue;
        }
        char32_t c = b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
        if (c >= 0x10000) {
            *w++ = QChar::highSurrogate(c);
            *w++ = QChar::lowSurrogate(c);
        } else {
            *w++ = static_cast<char16_t>(c);
        }
        i += length;
    }
    out.truncate(w - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QString decodeFileName(const std::string& bytes) {
    return decodeFileName(bytes.data(), bytes.size());
}

std::string encodeFileName(const QString& name) {
    std::string out;
    out.reserve(static_cast<std::size_t>(name.size()) * 3);
    forEachCodePoint(name, [&](char32_t c, bool lone) {
        if (lone) {
            if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
                out.push_back(static_cast<char>(c - kEscapeBase));
            } else {
                appendUtf8(out, kReplacement);
            }
        } else {
            appendUtf8(out, c);
        }
    });
    return out;
}

namespace {

// Linux keeps a name as bytes, which may be code page 932; Windows keeps it as UTF-16, shown as
// it is.
#ifdef _WIN32
constexpr bool kNamesAreBytes = false;
#else
constexpr bool kNamesAreBytes = true;
#endif

bool isEscapedByte(char16_t u) { return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF; }

// Whether text holds a byte that is not valid UTF-8 (a lone escape, not the low half of a pair).
bool hasEscapedByte(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
        } else if (isEscapedByte(u)) {
            return true;
        }
    }
    return false;
}

// Every lone surrogate as U+FFFD.
QString replacingLoneSurrogates(QString text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
        } else if (QChar::isSurrogate(u)) {
            text[i] = QChar(static_cast<char16_t>(kReplacement));
        }
    }
    return text;
}

}  // namespace

QString shownName(const QString& name) {
    if (kNamesAreBytes && hasEscapedByte(name)) {
        // Names copied from Windows shares and archives keep their code page 932 bytes.
        const std::string bytes = encodeFileName(name);
        if (std::optional<QString> text = decodeCp932Strict(bytes.data(), bytes.size())) {
            return *std::move(text);
        }
    }
    return replacingLoneSurrogates(name);
}

QString displayText(const QString& text) {
    bool anySurrogate = false;
    for (const QChar c : text) {
        anySurrogate = anySurrogate || c.isSurrogate();
    }
    if (!anySurrogate) {
        return text;
    }
    // Each name of a path on its own: a folder may be code page 932 and the file in it UTF-8.
    // 0x2F never trails a lead byte, so cutting at "/" first changes no character.
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype slash = text.indexOf(kPathSeparator, from);
        out += shownName(text.sliced(from, (slash < 0 ? text.size() : slash) - from));
        if (slash < 0) {
            break;
        }
        out += kPathSeparator;
        from = slash + 1;
    }
    return out;
}

QString FileSystem::cleanPath(const QString& path) const { return QDir::cleanPath(path); }

QString FileSystem::folderOf(const QString& path) const {
    const qsizetype slash = path.lastIndexOf(kPathSeparator);
    return slash <= 0 ? QString(kPathSeparator) : path.left(slash);
}

namespace detail {

WildcardList::WildcardList(const QString& patternList) {
    for (const QString& rawPiece : patternList.split(u';', Qt::SkipEmptyParts)) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty()) continue;
        globs_.push_back(foldedCodePoints(piece));
        // A trailing ".*" may also match nothing, so "*.*" takes names without a dot too.
        if (piece.endsWith(u".*")) globs_.push_back(foldedCodePoints(piece.chopped(2)));
    }
}

bool WildcardList::matches(const QString& name) const {
    if (globs_.empty()) return false;
    const std::u32string folded = foldedCodePoints(name);
    for (const std::u32string& glob : globs_) {
        if (globMatches(glob, folded)) return true;
    }
    return false;
}

}  // namespace detail

bool matchesPattern(const QString& name, const QString& patternList) {
    return detail::WildcardList(patternList).matches(name);
}

}  // namespace pelora::platform
