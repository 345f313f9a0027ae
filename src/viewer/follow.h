#pragma once

// Following the file shown as it grows: a look at the file on a timer and whenever its change
// watch wakes us, reading only the bytes past the last read into the text shown. The text area's
// badge tells that following is on, or why it waits or stopped.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/files/file_watch.h"
#include "toolkit/scheduler.h"
#include "viewer/shown_text.h"

namespace pelora {

class Program;

class Follow {
  public:
    enum class State {
        Off,
        On,
        Missing,   // the name is gone: the text stays, following waits for it to come back
        NoMemory,  // the file grew past what memory allows: following stopped
    };

    // A look at the file at least this often, whether or not its watch says anything.
    static constexpr int kPollMs = 300;
    // After the watch wakes us, the look waits this long so a burst of writes is read at once.
    static constexpr int kSettleMs = 30;
    // The most bytes one look takes: indexing and laying out a slice this size keeps the window
    // answering within a few milliseconds; more waits for the next look, soon after, with the
    // window's own events in between.
    static constexpr std::size_t kReadChunk = std::size_t{1} << 20;
    // At every look the follower checks that the bytes it holds are still the file's: its first
    // block and the block before where the last read ended, read again with the new bytes. A
    // file rewritten in place (truncated and written past its old length before a look, or
    // overwritten at the same length) reads differently there and is read again from its start.
    static constexpr std::size_t kCheckBytes = 4096;

    static inline const QString kBadgeOn = QStringLiteral("追跡中");
    static inline const QString kBadgeMissing = QStringLiteral("ファイルがありません");
    static inline const QString kBadgeNoMemory = QStringLiteral("メモリ不足");
    static inline const QString kBadgeCompressed = QStringLiteral("圧縮ファイルは追跡できません");
    // How long F on a compressed file shows why nothing follows.
    static constexpr int kCompressedBadgeMs = 3000;

    Follow(Program& program, platform::FileWatching& files);
    ~Follow();
    Follow(const Follow&) = delete;
    Follow& operator=(const Follow&) = delete;

    State state() const { return state_; }

    // The loader's two steps: a read begins (following ends, nothing is shown), and a read
    // showed bytes of path.
    void readStarting();
    void shown(const QString& path, std::uint64_t bytes);
    // A read showed a compressed file's text, which F does not follow.
    void shownCompressed();

    // F in the text area: following on for the file shown, or off.
    void toggle();
    void stop();

  private:
    void start();
    void look();
    void lookSoon(int ms);
    void readAnew();
    void take(const char* bytes, std::size_t size);
    // Takes the check blocks from the whole of what was taken.
    void noteWhole(const char* bytes, std::size_t size);
    void stopFor(State why);
    void setBadge(const QString& text);
    void endCompressedBadge();
    void startTimers();
    void stopTimers();

    Program& program_;
    platform::FileWatching& files_;
    State state_ = State::Off;

    std::optional<QString> shownPath_;  // the file whose text is shown
    std::uint64_t shownBytes_ = 0;      // how much of it the loader read
    std::uint64_t readTo_ = 0;          // the file's bytes taken so far, pending_ included
    QByteArray pending_;                // the start of a character whose rest is to come
    QByteArray head_;                   // the file's first bytes, up to kCheckBytes
    QByteArray last_;                   // the kCheckBytes of the file before readTo_
    bool checked_ = false;              // whether head_ and last_ are the file's as taken
    bool readAgain_ = false;            // a read from the start failed: the next look reads again
    ShownEnd shownEnd_ = ShownEnd::AsRead;
    std::optional<platform::FileIdentity> identity_;

    std::unique_ptr<platform::ChangeWatch> watch_;
    std::optional<tk::Scheduler::Id> poll_;
    std::optional<tk::Scheduler::Id> soon_;
    bool compressed_ = false;  // the text shown is a compressed file's
    std::optional<tk::Scheduler::Id> badgeTimer_;
};

}  // namespace pelora
