#pragma once

// A whole file read by the real file system with the text model built from its parts as they
// arrive, as the program reads a large file.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/files/file_system.h"
#include "platform/text/text_model.h"

namespace pelora::text {

// The model of path, or null when the read failed; a read that came in one part fails the test,
// since it would not show the parts meeting.
inline std::shared_ptr<const TextModel> readInParts(const QString& path,
                                                    TextModelBuilder& builder) {
    // Counts the parts on their way to the builder.
    struct Counting final : platform::ReadObserver {
        TextModelBuilder& builder;
        std::atomic<int> parts{0};
        explicit Counting(TextModelBuilder& b) : builder(b) {}
        void begin(const char* data, std::size_t size) override { builder.begin(data, size); }
        void arrived(std::size_t from, std::size_t to) override {
            ++parts;
            builder.arrived(from, to);
        }
    } counting(builder);
    platform::ReadResult read = platform::makeRealFileSystem()->readWhole(path, &counting);
    EXPECT_TRUE(read.ok());
    if (!read.ok()) return nullptr;
    EXPECT_GT(counting.parts.load(), 1);
    return builder.finish(std::move(read.bytes));
}

}  // namespace pelora::text
