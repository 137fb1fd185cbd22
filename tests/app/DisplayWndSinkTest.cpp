// The display window as the worker's display: pictures reach the window from the worker's thread
// without the worker waiting and without a copy, and the size for pointer mapping is the window's.
#include "app/DisplayWndSink.h"
#include "kx/KxDisplayWnd.h"
#include "pipeline/DisplayImages.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Renders a 2 × 1 picture of two colours (0xRRGGBB) into the images and publishes it.
void Publish(pipeline::DisplayImages& images, std::uint32_t left, std::uint32_t right)
{
    const std::uint32_t pixels[2] = {0xFF000000u | left, 0xFF000000u | right};
    std::memcpy(images.Drawing(), pixels, sizeof pixels);
    images.Publish();
}

} // namespace

TEST(DisplayWndSink, ShowsPicturesInTheWindowAndGivesItsSize)
{
    KxDisplayWnd window;
    DisplayWndSink sink(window);
    // No window yet: no size to map from.
    EXPECT_EQ(sink.ClientSize().width, 0);
    EXPECT_EQ(sink.ClientSize().height, 0);

    QWidget parent;
    parent.resize(400, 300);
    ASSERT_TRUE(window.Create(&parent, 10000).IsOK());
    window.SetPosition(QRect(10, 20, 300, 200));
    EXPECT_EQ(sink.ClientSize().width, 300);
    EXPECT_EQ(sink.ClientSize().height, 200);

    auto images = std::make_shared<pipeline::DisplayImages>(2, 1);
    // The worker hands pictures over while this (the window's) thread is blocked: it must not
    // wait for the window. Of two pictures published before the window gets to them, the newer
    // one shows.
    std::thread worker([&] {
        Publish(*images, 0x010203, 0x28323C);
        sink.ShowFrame(images);
        Publish(*images, 0x0A141E, 0x28323C);
        sink.ShowFrame(images);
    });
    worker.join();
    EXPECT_TRUE(window.GetLastImage().isNull());
    QCoreApplication::processEvents();
    QImage shown = window.GetLastImage();
    ASSERT_EQ(shown.size(), QSize(2, 1));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(40, 50, 60));

    // The window shows the picture in place, and keeps the images alive while it does: the
    // worker's end (its reference going) leaves the picture shown and readable.
    EXPECT_GT(images.use_count(), 1);
    std::weak_ptr<pipeline::DisplayImages> alive = images;
    images.reset();
    EXPECT_FALSE(alive.expired());
    EXPECT_EQ(window.GetLastImage().pixelColor(0, 0), QColor(10, 20, 30));

    // A worker that follows: its pictures replace the last one, which lets go of the old images.
    auto next = std::make_shared<pipeline::DisplayImages>(2, 1);
    Publish(*next, 0x646E78, 0x000000);
    sink.ShowFrame(next);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.GetLastImage().pixelColor(0, 0), QColor(100, 110, 120));
    EXPECT_TRUE(alive.expired());
}
