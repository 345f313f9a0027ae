#pragma once

// The shared text of a read: the loader's FileText and the text area's Text are the same Text,
// so both see one copy of the file's bytes. Read-only, cheap to copy; an empty Text holds nothing.
// Offsets and sizes are in UTF-16 units of the decoded text, as QString's are.

#include <QChar>
#include <QString>
#include <iosfwd>
#include <memory>

#include "platform/text/text_model.h"

namespace pelora::text {

class Text {
  public:
    Text() = default;
    explicit Text(std::shared_ptr<const TextModel> model) : m_model(std::move(model)) {}
    // Text made in memory, sharing s (no copy).
    static Text fromString(const QString& s) {
        return s.isEmpty() ? Text() : Text(TextModel::fromString(s));
    }

    qsizetype size() const { return m_model ? m_model->size() : 0; }
    bool isEmpty() const { return size() == 0; }
    // The model, or null for an empty Text.
    const TextModel* model() const { return m_model.get(); }
    const std::shared_ptr<const TextModel>& sharedModel() const { return m_model; }

    // The units [pos, pos + n) (n < 0: to the end), clamped as QString::mid clamps.
    QString mid(qsizetype pos, qsizetype n = -1) const;
    QString left(qsizetype n) const { return mid(0, n); }
    QChar at(qsizetype i) const;
    // The whole text decoded: for small texts and tests; the views never need it.
    QString toString() const { return mid(0); }

    // Whether both are the same read (two empty Texts are).
    bool isSharedWith(const Text& other) const { return m_model == other.m_model; }

    friend bool operator==(const Text& a, const QString& b);
    friend bool operator==(const QString& a, const Text& b) { return b == a; }
    friend bool operator==(const Text& a, const Text& b);
    friend std::ostream& operator<<(std::ostream& o, const Text& t);

  private:
    std::shared_ptr<const TextModel> m_model;
};

}  // namespace pelora::text
