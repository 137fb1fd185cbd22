// The hand-over of rendered pictures between the worker and the display: the reader gets the
// newest picture, and neither side ever writes or reads an image the other holds.
#include "pipeline/DisplayImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

using pipeline::DisplayImages;

namespace {

void Fill(std::uint8_t* image, std::size_t bytes, std::uint32_t value)
{
    for (std::size_t i = 0; i < bytes; i += 4)
        std::memcpy(image + i, &value, 4);
}

// The value every pixel of `image` holds, or 0xFFFFFFFF when they differ.
std::uint32_t Uniform(const std::uint8_t* image, std::size_t bytes)
{
    std::uint32_t first;
    std::memcpy(&first, image, 4);
    for (std::size_t i = 4; i < bytes; i += 4) {
        std::uint32_t v;
        std::memcpy(&v, image + i, 4);
        if (v != first)
            return 0xFFFFFFFF;
    }
    return first;
}

} // namespace

TEST(DisplayImages, StartOpaqueBlackWithNothingToTake)
{
    DisplayImages images(5, 3);
    EXPECT_EQ(images.Bytes(), 5u * 3 * 4);
    EXPECT_EQ(images.TakeNewest(), nullptr);
    EXPECT_EQ(Uniform(images.Published(), images.Bytes()), 0xFF000000u);
    EXPECT_EQ(Uniform(images.Drawing(), images.Bytes()), 0xFF000000u);

    DisplayImages none(0, 3);
    EXPECT_EQ(none.Bytes(), 0u);
    EXPECT_EQ(none.Drawing(), nullptr);
}

// Publishes and takes in a random order on one thread, checking after each step that the reader
// holds the newest picture published before its last take, unchanged, and that the writer's
// image is neither the reader's picture nor the one it published last.
TEST(DisplayImages, ReaderGetsTheNewestAndNeitherSideTouchesTheOthersImage)
{
    DisplayImages images(4, 2);
    const std::size_t bytes = images.Bytes();
    std::mt19937 rng(5);
    std::uint32_t drawn = 0, lastPublished = 0, held = 0; // picture numbers; 0: none
    const std::uint8_t* shown = nullptr;
    for (int step = 0; step < 300; ++step) {
        if (rng() % 3 != 0) {
            Fill(images.Drawing(), bytes, ++drawn);
            images.Publish();
            lastPublished = drawn;
            ASSERT_EQ(Uniform(images.Published(), bytes), lastPublished) << step;
        } else {
            const std::uint8_t* taken = images.TakeNewest();
            if (held == lastPublished) {
                EXPECT_EQ(taken, nullptr) << step;
            } else {
                ASSERT_NE(taken, nullptr) << step;
                shown = taken;
                held = lastPublished;
            }
        }
        if (shown) {
            ASSERT_EQ(Uniform(shown, bytes), held) << step;
            ASSERT_NE(images.Drawing(), shown) << step;
        }
        ASSERT_NE(images.Drawing(), images.Published()) << step;
    }
}

// A writer and a reader on their own threads: every picture the reader takes is whole (all its
// pixels from one picture), newer than the one before, and stays whole while the reader holds it.
// The writer publishes until the reader has taken a hundred pictures (or a generous deadline
// passes), then a last one.
TEST(DisplayImages, ConcurrentHandOverNeverTearsAPicture)
{
    DisplayImages images(64, 32);
    const std::size_t bytes = images.Bytes();
    constexpr std::uint32_t kLast = 0x7FFFFFFF;
    constexpr int kTakes = 100;
    std::atomic<int> taken{0};
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (std::uint32_t n = 1; taken.load() < kTakes && std::chrono::steady_clock::now() < deadline; ++n) {
            Fill(images.Drawing(), bytes, n);
            images.Publish();
        }
        Fill(images.Drawing(), bytes, kLast);
        images.Publish();
    });
    std::uint32_t last = 0;
    int torn = 0, older = 0;
    while (last != kLast && torn == 0) {
        const std::uint8_t* picture = images.TakeNewest();
        if (!picture) {
            std::this_thread::yield();
            continue;
        }
        taken.fetch_add(1);
        const std::uint32_t n = Uniform(picture, bytes);
        torn += n == 0xFFFFFFFF;
        older += n <= last;
        last = n;
        std::this_thread::yield(); // the writer goes on meanwhile
        torn += Uniform(picture, bytes) != n;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(older, 0);
    EXPECT_GE(taken.load(), kTakes);
}
