// The display window: what it shows, from any thread, and how window points map to the image.
#include "kx/KxDisplayWnd.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A 3 × 2 RGB image whose pixel (x, y) is (10x + y, 100 + x, 200 + y).
void Fill(KxBuffer& buffer)
{
    ASSERT_TRUE(buffer.GetImage()->Alloc(3, 2, KxPixelRGB8).IsOK());
    std::uint8_t* p = buffer.GetDataPointer();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            p[(y * 3 + x) * 3 + 0] = std::uint8_t(10 * x + y);
            p[(y * 3 + x) * 3 + 1] = std::uint8_t(100 + x);
            p[(y * 3 + x) * 3 + 2] = std::uint8_t(200 + y);
        }
}

TEST(KxDisplayWnd, ShowsTheLastImageScaledToItsWindow)
{
    QWidget parent;
    parent.resize(400, 300);
    KxDisplayWnd display;
    ASSERT_TRUE(display.Create(&parent, 10000).IsOK());
    display.SetPosition(QRect(0, 0, 300, 200));
    EXPECT_EQ(display.GetPosition(), QRect(0, 0, 300, 200));
    parent.show();

    // Nothing shown yet: no mapping.
    QPoint image;
    EXPECT_FALSE(display.MapToImage(QPoint(10, 10), image));

    KxBuffer buffer;
    Fill(buffer);
    // Any thread may display.
    KxResult shown;
    std::thread worker([&] { shown = display.Display(buffer, false); });
    worker.join();
    ASSERT_TRUE(shown.IsOK());
    // The display keeps its own copy.
    buffer.GetDataPointer()[0] = 255;
    const QImage last = display.GetLastImage();
    ASSERT_EQ(last.size(), QSize(3, 2));
    EXPECT_EQ(last.pixelColor(0, 0), QColor(0, 100, 200));
    EXPECT_EQ(last.pixelColor(2, 1), QColor(21, 102, 201));

    // The window shows the image stretched over all of it: a 3 × 2 image in 300 × 200 pixels.
    QApplication::processEvents();
    const QImage painted = display.GetHandle()->grab().toImage();
    EXPECT_EQ(painted.pixelColor(50, 50), QColor(0, 100, 200));
    EXPECT_EQ(painted.pixelColor(250, 150), QColor(21, 102, 201));

    struct Case {
        QPoint window;
        bool inside;
        QPoint image;
    } cases[] = {
        {{0, 0}, true, {0, 0}},
        {{299, 199}, true, {2, 1}},
        {{150, 99}, true, {1, 0}},
        {{150, 100}, true, {1, 1}},
        {{300, 10}, false, {}},
        {{-1, 10}, false, {}},
    };
    for (const Case& c : cases) {
        QPoint mapped;
        EXPECT_EQ(display.MapToImage(c.window, mapped), c.inside) << c.window.x() << "," << c.window.y();
        if (c.inside) {
            EXPECT_EQ(mapped, c.image);
        }
    }

    // Another pixel type is refused and the last image stays.
    KxBuffer mono;
    ASSERT_TRUE(mono.GetImage()->Alloc(2, 2, KxPixelMono16).IsOK());
    EXPECT_TRUE(display.Display(mono).IsFailure());
    EXPECT_EQ(display.GetLastImage().size(), QSize(3, 2));

    // An image shown as it is: painted from the caller's memory, which the window keeps using
    // (a change to it shows in the next paint), until another image replaces it.
    std::uint32_t pixels[2] = {0xFF0A141E, 0xFF28323C}; // opaque 32-bit RGB
    display.ShowImage(QImage(reinterpret_cast<const uchar*>(pixels), 2, 1, 8, QImage::Format_RGB32));
    QApplication::processEvents();
    EXPECT_EQ(display.GetHandle()->grab().toImage().pixelColor(50, 50), QColor(10, 20, 30));
    pixels[0] = 0xFF646E78;
    EXPECT_EQ(display.GetLastImage().pixelColor(0, 0), QColor(100, 110, 120));
    EXPECT_EQ(display.GetHandle()->grab().toImage().pixelColor(250, 150), QColor(40, 50, 60));
    QPoint mapped;
    EXPECT_TRUE(display.MapToImage(QPoint(299, 199), mapped));
    EXPECT_EQ(mapped, QPoint(1, 0));

    display.Close();
    EXPECT_EQ(display.GetHandle(), nullptr);
    EXPECT_TRUE(display.Display(buffer).IsOK()); // no window: still accepted, nothing painted
}

} // namespace
