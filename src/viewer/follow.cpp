#include "viewer/follow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/text/text.h"
#include "shell/form1.h"
#include "shell/program.h"
#include "viewer/shown_text.h"

namespace pelora {

using platform::FileStatus;
using platform::TailRead;

Follow::Follow(Program& program, platform::FileWatching& files)
    : program_(program), files_(files) {}

Follow::~Follow() {
    stopTimers();
    if (badgeTimer_) program_.scheduler().stop(*badgeTimer_);
}

void Follow::readStarting() {
    stop();
    endCompressedBadge();
    compressed_ = false;
    shownPath_.reset();
    identity_.reset();
    shownBytes_ = 0;
}

void Follow::shown(const QString& path, std::uint64_t bytes) {
    shownPath_ = path;
    shownBytes_ = bytes;
    // Taken right after the read, so that a file renamed over this one before F is told apart.
    const FileStatus status = files_.status(path);
    if (status.kind == FileStatus::Kind::Regular && status.size >= bytes)
        identity_ = status.identity;
    else
        identity_.reset();
}

void Follow::shownCompressed() { compressed_ = true; }

void Follow::endCompressedBadge() {
    if (!badgeTimer_) return;
    program_.scheduler().stop(*std::exchange(badgeTimer_, std::nullopt));
    if (Form1* f = program_.form1IfLoaded(); f && f->RichTB.badge() == kBadgeCompressed)
        setBadge(QString());
}

void Follow::toggle() {
    if (compressed_) {
        // Only the badge tells why, for a few seconds; nothing else changes.
        endCompressedBadge();
        setBadge(kBadgeCompressed);
        badgeTimer_ = program_.scheduler().start(
            kCompressedBadgeMs, [this] { program_.dispatch([this] { endCompressedBadge(); }); });
        return;
    }
    if (state_ == State::On || state_ == State::Missing)
        stop();
    else
        start();
}

void Follow::start() {
    if (!shownPath_ || !program_.form1IfLoaded()) return;
    readTo_ = shownBytes_;
    pending_.clear();
    shownEnd_ = ShownEnd::AsRead;
    // The check blocks come from the text shown, which holds the file's bytes as they were read;
    // where it holds other bytes, the first look takes them from the file as they are.
    const text::TextModel* model = program_.module().FileText.model();
    const text::Bytes held = model ? model->bytes() : text::Bytes{};
    checked_ = held.size == readTo_;
    head_.clear();
    last_.clear();
    if (checked_) noteWhole(reinterpret_cast<const char*>(held.data), held.size);
    state_ = State::On;
    setBadge(kBadgeOn);
    watch_ = files_.watch(*shownPath_, [this] { lookSoon(kSettleMs); });
    startTimers();
    // What was written since the read shows at once.
    look();
}

void Follow::stop() {
    if (state_ == State::Off) return;
    stopFor(State::Off);
}

void Follow::stopFor(State why) {
    stopTimers();
    watch_.reset();
    // What the text holds now is where a later start goes on from; a character's first bytes
    // still waiting are read again then.
    if (state_ == State::On || state_ == State::Missing)
        shownBytes_ = readTo_ - static_cast<std::uint64_t>(pending_.size());
    pending_.clear();
    state_ = why;
    setBadge(why == State::NoMemory ? kBadgeNoMemory : QString());
}

void Follow::startTimers() {
    if (!poll_)
        poll_ =
            program_.scheduler().start(kPollMs, [this] { program_.dispatch([this] { look(); }); });
}

void Follow::stopTimers() {
    if (poll_) program_.scheduler().stop(*std::exchange(poll_, std::nullopt));
    if (soon_) program_.scheduler().stop(*std::exchange(soon_, std::nullopt));
}

void Follow::lookSoon(int ms) {
    if (soon_ || (state_ != State::On && state_ != State::Missing)) return;
    soon_ = program_.scheduler().start(ms, [this] {
        if (soon_) program_.scheduler().stop(*std::exchange(soon_, std::nullopt));
        program_.dispatch([this] { look(); });
    });
}

void Follow::setBadge(const QString& text) {
    if (Form1* f = program_.form1IfLoaded()) f->RichTB.setBadge(text);
}

void Follow::look() {
    if (state_ != State::On && state_ != State::Missing) return;
    Form1* f = program_.form1IfLoaded();
    if (!f || !shownPath_) {
        stop();
        return;
    }
    const FileStatus status = files_.status(*shownPath_);
    if (status.kind != FileStatus::Kind::Regular) {
        if (state_ == State::On) {
            state_ = State::Missing;
            setBadge(kBadgeMissing);
        }
        return;
    }
    // Back under its name, shorter than what was read, or another file renamed over it: the
    // text shown no longer belongs to it, so it is read from its start.
    if (state_ == State::Missing || readAgain_ || (identity_ && !(status.identity == *identity_)) ||
        status.size < readTo_) {
        readAnew();
        return;
    }
    if (!identity_) identity_ = status.identity;

    const std::uint64_t more = std::min<std::uint64_t>(status.size - readTo_, kReadChunk);
    if (more > 0 &&
        !files_.memoryFits(memoryToAppend(program_.module(), static_cast<std::size_t>(more)))) {
        stopFor(State::NoMemory);
        return;
    }
    // The block before the end of what was taken is read again with the new bytes, and the
    // first block beside them.
    const std::size_t back =
        static_cast<std::size_t>(std::min<std::uint64_t>(readTo_, kCheckBytes));
    TailRead read = files_.readFrom(*shownPath_, &*identity_, readTo_ - back,
                                    back + static_cast<std::size_t>(more), back);
    switch (read.outcome) {
        case TailRead::Outcome::Read:
            break;
        case TailRead::Outcome::Missing:
            state_ = State::Missing;
            setBadge(kBadgeMissing);
            return;
        case TailRead::Outcome::Replaced:
        case TailRead::Outcome::Shorter:
            readAnew();
            return;
        case TailRead::Outcome::NoMemory:
            stopFor(State::NoMemory);
            return;
        case TailRead::Outcome::Failed:
            return;  // the next look tries again
    }
    const char* bytes = read.bytes.data.get();
    const std::size_t size = read.bytes.size;
    const bool same =
        size >= back &&
        (!checked_ || (read.head == head_ && std::memcmp(bytes, last_.constData(), back) == 0));
    if (!same) {
        readAnew();
        return;
    }
    try {
        take(bytes + back, size - back);
    } catch (const std::bad_alloc&) {
        stopFor(State::NoMemory);
        return;
    }
    // What was read ends at readTo_ now, and starts at the file's start when less than a block
    // had been taken before.
    const std::size_t last = std::min(size, kCheckBytes);
    last_ = QByteArray(bytes + size - last, static_cast<qsizetype>(last));
    head_ = back < kCheckBytes ? QByteArray(bytes, static_cast<qsizetype>(last)) : read.head;
    checked_ = true;
    if (read.size > readTo_) lookSoon(1);  // more than one look reads
}

void Follow::noteWhole(const char* bytes, std::size_t size) {
    const std::size_t n = std::min(size, kCheckBytes);
    head_ = QByteArray(bytes, static_cast<qsizetype>(n));
    last_ = QByteArray(bytes + size - n, static_cast<qsizetype>(n));
}

void Follow::take(const char* bytes, std::size_t size) {
    if (size == 0) return;
    Form1& f = program_.form1();
    ViewerModule& m = program_.module();
    const text::Encoding& encoding = shownEncoding(m);
    std::size_t whole = 0;
    if (pending_.isEmpty()) {
        whole = completeLengthAfter(m, bytes, size, encoding);
        appendToShownText(f, m, bytes, whole, shownEnd_);
        pending_ = QByteArray(bytes + whole, static_cast<qsizetype>(size - whole));
    } else {
        QByteArray joined = pending_ + QByteArray::fromRawData(bytes, static_cast<qsizetype>(size));
        whole = completeLengthAfter(m, joined.constData(), static_cast<std::size_t>(joined.size()),
                                    encoding);
        appendToShownText(f, m, joined.constData(), whole, shownEnd_);
        pending_ = joined.mid(static_cast<qsizetype>(whole));
    }
    readTo_ += size;
    if (whole > 0) shownEnd_ = ShownEnd::Whole;
}

void Follow::readAnew() {
    Form1& f = program_.form1();
    ViewerModule& m = program_.module();
    const FileStatus status = files_.status(*shownPath_);
    if (status.kind == FileStatus::Kind::Regular) {
        // What the text shown holds is given back before the new text is read; a file too large
        // even then leaves the text as it is.
        const text::TextModel* model = m.FileText.model();
        const std::uint64_t need = memoryToShow(status.size);
        const std::uint64_t freed = memoryToShow(model ? model->bytes().size : 0);
        if (!files_.memoryFits(need > freed ? need - freed : 0)) {
            stopFor(State::NoMemory);
            return;
        }
    }
    m.FileText = text::Text();
    f.RichTB.setText(text::Text());
    pending_.clear();
    head_.clear();
    last_.clear();
    checked_ = false;
    readTo_ = 0;
    shownEnd_ = ShownEnd::AsRead;
    readAgain_ = true;
    if (status.kind == FileStatus::Kind::Regular && !files_.memoryFits(memoryToShow(status.size))) {
        stopFor(State::NoMemory);
        return;
    }
    TailRead read = files_.readFrom(*shownPath_, nullptr, 0, SIZE_MAX);
    switch (read.outcome) {
        case TailRead::Outcome::Read:
            break;
        case TailRead::Outcome::NoMemory:
            stopFor(State::NoMemory);
            return;
        case TailRead::Outcome::Missing:
            state_ = State::Missing;
            setBadge(kBadgeMissing);
            return;
        default:
            return;  // the next look tries again
    }
    const std::size_t size = read.bytes.size;
    try {
        // Read as an open reads it, the encoding chosen again: a log rotated to a file in another
        // encoding shows in that one.
        showTextAnew(f, m, std::move(read.bytes));
    } catch (const std::bad_alloc&) {
        m.FileText = text::Text();
        f.RichTB.setText(text::Text());
        stopFor(State::NoMemory);
        return;
    }
    readTo_ = size;
    if (const text::TextModel* model = m.FileText.model()) {
        const text::Bytes held = model->bytes();
        checked_ = held.size == size;
        if (checked_) noteWhole(reinterpret_cast<const char*>(held.data), held.size);
    }
    readAgain_ = false;
    identity_ = read.identity;
    state_ = State::On;
    setBadge(kBadgeOn);
    if (read.size > readTo_) lookSoon(1);
}

}  // namespace pelora
