// The player's window on the offscreen platform: a recorded sequence opens, the slider moves the
// frame, and the colour bar's end labels, the value under the pointer and a drawn rectangle's
// readings follow it; a damaged file is opened with its message and a foreign one refused; a
// sequence plays at its recorded pace.
#include "player/PlayerWindow.h"
#include "PlayerFixtures.h"
#include "player/ColourBar.h"
#include "player/ImageView.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace playerfixtures;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The number a label starts with, after any "x …, y …: " prefix; NaN when there is none.
double NumberIn(const QString& text)
{
    const QString value = text.contains(QLatin1String(": ")) ? text.section(QLatin1String(": "), 1) : text;
    bool ok = false;
    const double v = value.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? v : std::nan("");
}

// The widget position of the centre of frame pixel (x, y).
QPoint PositionOf(const player::ImageView& view, int x, int y)
{
    const QRect r = view.ImageRect();
    return QPoint(r.left() + int((x + 0.5) * r.width() / kWidth), r.top() + int((y + 0.5) * r.height() / kRows));
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class PlayerWindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    Recorder recorder{folder.path};
};

TEST_F(PlayerWindowTest, TheSliderMovesTheFrameAndTheBarAndPointerFollowIt)
{
    const std::string path = recorder.Write(FamilyCases()[2], 4);
    player::PlayerWindow window;
    window.resize(1000, 640);
    window.show();
    ASSERT_TRUE(window.Open(Q(path)));
    EXPECT_TRUE(window.MessageText().isEmpty()) << window.MessageText().toStdString();
    EXPECT_EQ(window.CurrentFrame(), 0);
    EXPECT_EQ(window.FrameSlider()->maximum(), 3);
    ASSERT_TRUE(window.Bar()->TopText().endsWith(" °C")) << window.Bar()->TopText().toStdString();
    EXPECT_NEAR(NumberIn(window.Bar()->TopText()), 350.0 - 273.15, 0.06);

    window.FrameSlider()->setValue(2); // frame 3 is 2 K warmer
    EXPECT_EQ(window.CurrentFrame(), 2);
    EXPECT_TRUE(window.StampText().contains("+0.080 s")) << window.StampText().toStdString();
    const QString top = window.Bar()->TopText(), bottom = window.Bar()->BottomText();
    EXPECT_TRUE(top.endsWith(" °C") && bottom.endsWith(" °C")) << top.toStdString() << " " << bottom.toStdString();
    EXPECT_NEAR(NumberIn(top), 352.0 - 273.15, 0.06);
    EXPECT_NEAR(NumberIn(bottom), 262.0 - 273.15, 0.06);

    player::ImageView* view = window.View();
    ASSERT_TRUE(support::WaitForEvents([&] { return view->ImageRect().width() > 2 * kWidth; }));
    QTest::mouseMove(view, PositionOf(*view, 10, 12));
    ASSERT_TRUE(support::WaitForEvents([&] { return !window.PointerText().isEmpty(); }));
    EXPECT_TRUE(window.PointerText().startsWith("x 10, y 12: ")) << window.PointerText().toStdString();
    EXPECT_NEAR(NumberIn(window.PointerText()), SceneKelvin(10, 12, 2.0) - 273.15, 0.06);

    // In kelvin the pointer's reading and the bar follow the unit.
    window.SetUnit(player::Unit::Kelvin);
    EXPECT_TRUE(window.Bar()->TopText().endsWith(" K"));
    EXPECT_NEAR(NumberIn(window.PointerText()), SceneKelvin(10, 12, 2.0), 0.06);

    // A rectangle over the hot square, drawn with the mouse.
    Mouse(view, QEvent::MouseButtonPress, PositionOf(*view, 20, 4), Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, PositionOf(*view, 25, 9), Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, PositionOf(*view, 25, 9), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view->Area(), QRect(20, 4, 6, 6));
    EXPECT_TRUE(window.AreaText().contains("6×6 at (20, 4)")) << window.AreaText().toStdString();
    EXPECT_TRUE(window.AreaText().contains("max 352.0  avg 352.0 K")) << window.AreaText().toStdString();
}

TEST_F(PlayerWindowTest, ADamagedFileOpensWithItsMessageAndAForeignFileIsRefused)
{
    const std::string path = recorder.Write(FamilyCases()[0], 3);
    QFile::resize(Q(path), QFileInfo(Q(path)).size() - 10);
    player::PlayerWindow window;
    window.show();
    ASSERT_TRUE(window.Open(Q(path)));
    EXPECT_EQ(window.FrameSlider()->maximum(), 1);
    EXPECT_TRUE(window.MessageText().contains("is damaged: reading stopped at byte"))
        << window.MessageText().toStdString();

    const QString text = Q(folder.path + "/notes.seq");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("some notes, not a record");
    f.close();
    EXPECT_FALSE(window.Open(text));
    EXPECT_TRUE(window.MessageText().contains("notes.seq is not a radiometric image or sequence"));
    EXPECT_EQ(window.FrameSlider()->maximum(), 1); // the damaged file stays shown
    EXPECT_EQ(window.CurrentFrame(), 0);
}

TEST_F(PlayerWindowTest, ALongSequenceShowsItsFirstFrameWhileItsIndexGrows)
{
    player::PlayerWindow window;
    window.show();
    ASSERT_TRUE(window.Open(Q(recorder.Write(FamilyCases()[2], 300))));
    EXPECT_EQ(window.CurrentFrame(), 0);
    EXPECT_FALSE(window.Bar()->TopText().isEmpty());
    EXPECT_LT(window.FrameSlider()->maximum(), 299);
    ASSERT_TRUE(support::WaitForEvents([&] { return window.FrameSlider()->maximum() == 299; }));
    window.FrameSlider()->setValue(299);
    EXPECT_EQ(window.CurrentFrame(), 299);
    EXPECT_NEAR(NumberIn(window.Bar()->TopText()), 350.0 + 299 - 273.15, 0.06);
}

TEST_F(PlayerWindowTest, ASequencePlaysAtItsRecordedPaceToItsEnd)
{
    player::PlayerWindow window;
    window.show();
    ASSERT_TRUE(window.Open(Q(recorder.Write(FamilyCases()[4], 5))));
    EXPECT_EQ(window.PaceTo(1), 40);
    EXPECT_EQ(window.PaceTo(4), 40);
    auto* play = window.findChildren<QPushButton*>().value(1);
    ASSERT_NE(play, nullptr);
    play->click();
    EXPECT_TRUE(window.Playing());
    ASSERT_TRUE(support::WaitForEvents([&] { return window.CurrentFrame() == 4; }));
    ASSERT_TRUE(support::WaitForEvents([&] { return !window.Playing(); }));
    EXPECT_EQ(window.TriggerText(), "Trigger: no event (count 4)");
    window.FrameSlider()->setValue(3);
    EXPECT_EQ(window.TriggerText(), "Trigger: event on input 1 (count 3)");
}

} // namespace
