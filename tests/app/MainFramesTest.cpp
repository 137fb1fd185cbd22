// The frames of the main window's groups as drawn: each title sits on its frame's top line, and no
// control of the window crosses a frame line or covers a title, at two dialog-font sizes (the
// way a larger screen scale enlarges a dialog).
#include "app/MainDialogTemplate.h"
#include "win/Dialog.h"
#include "win/GroupFrame.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class FontScale : public ::testing::TestWithParam<int> { };

// The row of the first pixel of `colour` in column x, from the top.
std::optional<int> FirstRowOf(const QImage& image, int x, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
            return y;
    }
    return std::nullopt;
}

// The middle of the rows in which the text inside `box` has dark pixels.
std::optional<double> TextMiddle(const QImage& image, const QRect& box)
{
    int first = -1, last = -1;
    for (int y = box.top(); y <= box.bottom() && y < image.height(); ++y) {
        for (int x = box.left(); x <= box.right() && x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    if (first < 0)
        return std::nullopt;
    return (first + last) / 2.0;
}

TEST_P(FontScale, TitlesSitOnTheirFrameAndNoControlCrossesAFrame)
{
    win::DialogTemplate layout = MainDialogTemplate();
    layout.fontPointSize = GetParam();
    win::Dialog dialog(layout);
    dialog.Create();

    std::vector<win::GroupFrame*> frames;
    for (QObject* child : dialog.children()) {
        if (auto* frame = qobject_cast<win::GroupFrame*>(child))
            frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 11u);

    for (win::GroupFrame* frame : frames) {
        SCOPED_TRACE(frame->title().toStdString());
        const QImage image = frame->grab().toImage();
        ASSERT_EQ(image.size(), frame->size());
        const QRect line = frame->FrameRect();
        const QRect title = frame->TitleRect();
        ASSERT_FALSE(title.isEmpty());

        // The drawn top line, looked for right of the title, is where the frame says it is...
        const QRgb lineColour = frame->palette().color(QPalette::Mid).rgb();
        const std::optional<int> drawnTop = FirstRowOf(image, title.right() + 4, lineColour);
        ASSERT_TRUE(drawnTop.has_value());
        EXPECT_EQ(*drawnTop, line.top());
        EXPECT_EQ(FirstRowOf(image, line.left(), lineColour), line.top());
        // ...and the title's text is centred on it.
        const std::optional<double> middle = TextMiddle(image, title);
        ASSERT_TRUE(middle.has_value());
        EXPECT_NEAR(*middle, *drawnTop, 2.0);
    }

    // Every other control lies wholly inside or wholly outside each frame, clear of the two-pixel
    // edge and of the title.
    for (QObject* child : dialog.children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || qobject_cast<win::GroupFrame*>(control) || control->isWindow())
            continue;
        const QRect rect = control->geometry();
        for (win::GroupFrame* frame : frames) {
            const QRect edge = frame->FrameRect().adjusted(0, 0, 1, 1).translated(frame->pos());
            const QRect inner = edge.adjusted(2, 2, -2, -2);
            const bool inside = inner.contains(rect);
            const bool outside = !edge.intersects(rect);
            EXPECT_TRUE(inside || outside)
                << "a control at (" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height()
                << ") crosses the frame of \"" << frame->title().toStdString() << "\"";
            EXPECT_FALSE(rect.intersects(frame->TitleRect().translated(frame->pos())))
                << "a control covers the title \"" << frame->title().toStdString() << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, FontScale, ::testing::Values(8, 12),
    [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "pt"; });

} // namespace
