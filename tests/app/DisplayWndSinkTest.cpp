// The display window as the worker's display: pictures reach the window from the worker's
// thread, and the size for pointer mapping is the window's.
#include "app/DisplayWndSink.h"
#include "kx/KxBuffer.h"
#include "kx/KxDisplayWnd.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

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

    KxBuffer picture;
    ASSERT_TRUE(picture.GetImage()->Alloc(2, 1, KxPixelRGB8).IsOK());
    const std::uint8_t bytes[] = {1, 2, 3, 40, 50, 60};
    std::copy(std::begin(bytes), std::end(bytes), picture.GetDataPointer());
    std::thread worker([&] { sink.ShowFrame(picture); });
    worker.join();
    const QImage shown = window.GetLastImage();
    ASSERT_EQ(shown.size(), QSize(2, 1));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(1, 2, 3));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(40, 50, 60));

    // A picture the window cannot show leaves the last one.
    KxBuffer mono;
    ASSERT_TRUE(mono.GetImage()->Alloc(4, 4, KxPixelMono16).IsOK());
    sink.ShowFrame(mono);
    EXPECT_EQ(window.GetLastImage().size(), QSize(2, 1));
}
