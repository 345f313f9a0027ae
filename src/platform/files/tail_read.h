#pragma once

// The part of a follower's read that is the same on every system: once the file is open and its
// identity and size are in r, the checks against what the follower expects, then the head and
// the bytes from the offset. readAt(to, n, offset) reads at most n bytes at offset and returns how
// many (0 at the end), or a negative number on an error.

#include <algorithm>
#include <cstdint>

#include "platform/files/file_watch.h"

namespace pelora::platform::detail {

template <class ReadAt>
void readTail(TailRead& r, const FileIdentity* expected, std::uint64_t from, std::size_t max,
              std::size_t head, ReadAt readAt) {
    if (expected && !(*expected == r.identity)) {
        r.outcome = TailRead::Outcome::Replaced;
        return;
    }
    if (r.size < from) {
        r.outcome = TailRead::Outcome::Shorter;
        return;
    }
    if (head > 0) {
        r.head.resize(static_cast<qsizetype>(std::min<std::uint64_t>(head, r.size)));
        qsizetype got = 0;
        while (got < r.head.size()) {
            const auto n =
                readAt(r.head.data() + got, static_cast<std::size_t>(r.head.size() - got),
                       static_cast<std::uint64_t>(got));
            if (n < 0) return;
            if (n == 0) break;
            got += static_cast<qsizetype>(n);
        }
        r.head.truncate(got);
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(r.size - from, max));
    // A read from the start becomes the whole text again: room for it to grow, as the open leaves.
    Buffer data = allocateBuffer(want, Prefault::Yes, from == 0 ? Room::ToGrow : Room::None);
    if (!data) {
        r.outcome = TailRead::Outcome::NoMemory;
        return;
    }
    std::size_t done = 0;
    while (done < want) {
        const auto got = readAt(data.get() + done, want - done, from + done);
        if (got < 0) return;
        if (got == 0) break;  // shortened meanwhile: the next look tells
        done += static_cast<std::size_t>(got);
    }
    r.outcome = TailRead::Outcome::Read;
    r.bytes.data = std::move(data);
    r.bytes.size = done;
}

}  // namespace pelora::platform::detail
