#include "measurement/CColorButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 30;
const QColor kWhite(255, 255, 255);

// Paints the button's item for a state into an image that starts out magenta, so that a pixel
// the painting missed shows.
QImage Paint(const CColorButton& button, const CColorButton::ItemState& state)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter painter(&image);
    button.DrawItem(painter, QRect(0, 0, kWidth, kHeight), state);
    painter.end();
    return image;
}

std::unique_ptr<CColorButton> MakeButton(const QString& caption, int bevel)
{
    auto button = std::make_unique<CColorButton>(caption);
    button->resize(kWidth, kHeight);
    button->SetBackgroundColour(kWhite);
    button->SetBevelWidth(bevel);
    QFont font("DejaVu Sans", 10);
    font.setStyleStrategy(QFont::NoAntialias); // glyph pixels in exactly the caption colour
    button->setFont(font);
    return button;
}

QColor Grey(int level)
{
    return QColor(level, level, level);
}

std::string Describe(const QColor& c)
{
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ")";
}

// Expected colour of every pixel of one edge of one layer.
struct Edge {
    const char* name;
    int x0, y0, x1, y1; // inclusive pixel range
    QColor colour;
};

struct BevelCase {
    const char* name;
    int bevel;
    std::vector<Edge> edges;
};

void PrintTo(const BevelCase& c, std::ostream* os)
{
    *os << c.name;
}

// Edges of layer k on the 80 x 30 item: top and left include the outer corners, bottom and
// right start one pixel in (end points of the lines are excluded).
std::vector<Edge> Layer(int k, const QColor& upper, const QColor& lower)
{
    const int l = k, t = k, r = kWidth - 1 - k, b = kHeight - 1 - k;
    return {{"top", l, t, r, t, upper}, {"left", l, t, l, b, upper}, {"bottom", l + 1, b, r, b, lower},
        {"right", r, t + 1, r, b, lower}};
}

std::vector<Edge> Layers(std::initializer_list<std::pair<QColor, QColor>> layers)
{
    std::vector<Edge> edges;
    int k = 0;
    for (const auto& [upper, lower] : layers) {
        for (const Edge& e : Layer(k++, upper, lower)) {
            edges.push_back(e);
        }
    }
    return edges;
}

class Bevel : public testing::TestWithParam<BevelCase> { };

TEST_P(Bevel, GreyLevelsOfEveryLayer)
{
    const BevelCase& c = GetParam();
    auto button = MakeButton("", c.bevel);
    const QImage image = Paint(*button, {});
    for (const Edge& e : c.edges) {
        for (int y = e.y0; y <= e.y1; ++y) {
            for (int x = e.x0; x <= e.x1; ++x) {
                ASSERT_EQ(image.pixelColor(x, y), e.colour)
                    << c.name << " " << e.name << " at " << x << "," << y << " is " << Describe(image.pixelColor(x, y));
            }
        }
    }
    // Inside the frame: the fill colour.
    const int inner = static_cast<int>(c.edges.size() / 4);
    for (int y = inner; y < kHeight - inner; ++y) {
        for (int x = inner; x < kWidth - inner; ++x) {
            ASSERT_EQ(image.pixelColor(x, y), kWhite) << c.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, Bevel,
    testing::Values(BevelCase{"raised 2", 2, Layers({{Grey(255), Grey(127)}, {Grey(223), Grey(85)}})},
        BevelCase{"sunken 2", -2, Layers({{Grey(127), Grey(255)}, {Grey(85), QColor(1, 1, 1)}})},
        BevelCase{"raised 1", 1, Layers({{kWhite, Grey(128)}})},
        BevelCase{"sunken 1", -1, Layers({{Grey(128), kWhite}})},
        BevelCase{"raised 3", 3, Layers({{Grey(255), Grey(127)}, {Grey(223), Grey(85)}, {Grey(213), Grey(63)}})},
        BevelCase{"sunken 3", -3, Layers({{Grey(127), Grey(255)}, {Grey(85), Grey(223)}, {Grey(63), QColor(1, 1, 1)}})},
        BevelCase{"flat", 0, {}}),
    [](const testing::TestParamInfo<BevelCase>& info) { return "Case" + std::to_string(info.index); });

// Pixels of exactly `colour` inside the frame.
std::set<std::pair<int, int>> PixelsOf(const QImage& image, const QColor& colour)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = 2; y < kHeight - 2; ++y) {
        for (int x = 2; x < kWidth - 2; ++x) {
            if (image.pixelColor(x, y) == colour) {
                pixels.insert({x, y});
            }
        }
    }
    return pixels;
}

std::set<std::pair<int, int>> Shifted(const std::set<std::pair<int, int>>& pixels, int dx, int dy)
{
    std::set<std::pair<int, int>> out;
    for (const auto& [x, y] : pixels) {
        out.insert({x + dx, y + dy});
    }
    return out;
}

TEST(CColorButtonCaption, CentredInTheTextColour)
{
    auto button = MakeButton("Save", 2);
    button->SetTextColour(QColor(200, 0, 0));
    const auto glyphs = PixelsOf(Paint(*button, {}), QColor(200, 0, 0));
    ASSERT_FALSE(glyphs.empty());
    int minX = kWidth, maxX = 0, minY = kHeight, maxY = 0;
    for (const auto& [x, y] : glyphs) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // Horizontally centred to within the rounding of the text width; vertically the ink of
    // "Save" sits in the line box, so allow the descender space.
    EXPECT_NEAR((minX + maxX) / 2.0, (kWidth - 1) / 2.0, 1.5);
    EXPECT_NEAR((minY + maxY) / 2.0, (kHeight - 1) / 2.0, 3.0);
}

TEST(CColorButtonCaption, DisabledDrawsTheCaptionAgainInTheDisabledColour)
{
    auto button = MakeButton("Waiting", 2);
    button->SetTextColour(QColor(1, 1, 1));
    button->SetDisabledTextColour(QColor(128, 128, 128));
    const auto normal = PixelsOf(Paint(*button, {}), QColor(1, 1, 1));
    ASSERT_FALSE(normal.empty());

    const QImage disabled = Paint(*button, {.disabled = true});
    EXPECT_EQ(PixelsOf(disabled, QColor(128, 128, 128)), normal);
    EXPECT_TRUE(PixelsOf(disabled, QColor(1, 1, 1)).empty());
    // The second caption covers the first entirely: inside the bevel there is only the background
    // and the disabled colour, no edge of the dark caption blended into it.
    button->SetBackgroundColour(QColor(255, 255, 255));
    QFont smoothed = button->font();
    smoothed.setStyleStrategy(QFont::PreferAntialias);
    button->setFont(smoothed);
    const QImage onWhite = Paint(*button, {.disabled = true});
    std::set<QRgb> colours;
    for (int y = 2; y < kHeight - 2; ++y)
        for (int x = 2; x < kWidth - 2; ++x)
            colours.insert(onWhite.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(colours, (std::set<QRgb>{0xFFFFFF, 0x808080}));

    // With the focus the disabled caption is not drawn.
    const QImage focused = Paint(*button, {.focus = true, .disabled = true});
    EXPECT_EQ(PixelsOf(focused, QColor(1, 1, 1)), normal);
}

TEST(CColorButtonCaption, WidgetPaintsItsOwnState)
{
    auto button = MakeButton("ALARM", 2);
    button->SetBackgroundColour(QColor(255, 0, 0));
    button->SetDisabledTextColour(QColor(0, 0, 200));
    QImage enabled(kWidth, kHeight, QImage::Format_RGB32);
    button->render(&enabled);
    EXPECT_EQ(enabled.pixelColor(kWidth / 2, 3), QColor(255, 0, 0));
    EXPECT_EQ(enabled.pixelColor(0, 0), Grey(255));
    EXPECT_EQ(enabled.pixelColor(kWidth - 1, kHeight - 1), Grey(127));
    EXPECT_TRUE(PixelsOf(enabled, QColor(0, 0, 200)).empty());

    button->setEnabled(false);
    QImage disabled(kWidth, kHeight, QImage::Format_RGB32);
    button->render(&disabled);
    EXPECT_FALSE(PixelsOf(disabled, QColor(0, 0, 200)).empty());
}

// A worker recolours the button: the change waits for the window thread, and is not lost.
TEST(CColorButtonThreads, ColourFromAnotherThreadIsPostedToTheWindowThread)
{
    auto button = MakeButton("ALARM", 2);
    std::thread worker([&] {
        button->SetBackgroundColour(QColor(255, 0, 0));
        button->SetTextColour(QColor(0, 0, 255));
    });
    worker.join();
    EXPECT_EQ(button->BackgroundColour(), kWhite); // not applied on the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(button->BackgroundColour(), QColor(255, 0, 0));
    EXPECT_EQ(button->TextColour(), QColor(0, 0, 255));
    EXPECT_EQ(Paint(*button, {}).pixelColor(kWidth / 2, 3), QColor(255, 0, 0));

    // A change still queued when the button goes away is dropped, not applied to freed memory.
    std::thread late([&] { button->SetBackgroundColour(QColor(0, 255, 0)); });
    late.join();
    button.reset();
    QCoreApplication::processEvents();
}

// The focus rectangle lies 4 pixels inside the item and inverts every other pixel of its outline.
TEST(CColorButtonFocus, DottedRectangleFourPixelsIn)
{
    auto button = MakeButton("", 2);
    const QImage image = Paint(*button, {.focus = true});
    const QColor inverted(0, 0, 0);
    const int l = 4, t = 4, r = kWidth - 5, b = kHeight - 5;
    for (int x = l; x <= r; ++x) {
        for (int y : {t, b}) {
            EXPECT_EQ(image.pixelColor(x, y), (x + y) % 2 == 0 ? inverted : kWhite) << x << "," << y;
        }
    }
    for (int y = t; y <= b; ++y) {
        for (int x : {l, r}) {
            EXPECT_EQ(image.pixelColor(x, y), (x + y) % 2 == 0 ? inverted : kWhite) << x << "," << y;
        }
    }
    EXPECT_EQ(image.pixelColor(3, 4), kWhite);
    EXPECT_EQ(image.pixelColor(5, 5), kWhite);
    EXPECT_EQ(image.pixelColor(r + 1, b), kWhite);
}

TEST(CColorButtonFocus, PressedShowsOnePixelSunkenFrameAndShiftedCaption)
{
    auto button = MakeButton("Save SEQ", 2);
    const auto normal = PixelsOf(Paint(*button, {}), QColor(1, 1, 1));
    ASSERT_FALSE(normal.empty());

    const QImage pressed = Paint(*button, {.focus = true, .pressed = true});
    // One sunken layer: grey 128 at the top and left, white at the bottom and right, and the
    // second ring is plain fill.
    EXPECT_EQ(pressed.pixelColor(10, 0), Grey(128));
    EXPECT_EQ(pressed.pixelColor(0, 10), Grey(128));
    EXPECT_EQ(pressed.pixelColor(0, kHeight - 1), Grey(128));
    EXPECT_EQ(pressed.pixelColor(10, kHeight - 1), kWhite);
    EXPECT_EQ(pressed.pixelColor(kWidth - 1, 10), kWhite);
    EXPECT_EQ(pressed.pixelColor(10, 1), kWhite);
    EXPECT_EQ(pressed.pixelColor(1, 10), kWhite);
    EXPECT_EQ(pressed.pixelColor(10, kHeight - 2), kWhite);
    // The caption moved one pixel right and down; the focus rectangle is there once (not twice,
    // which would cancel out).
    auto caption = PixelsOf(pressed, QColor(1, 1, 1));
    EXPECT_EQ(caption, Shifted(normal, 1, 1));
    EXPECT_EQ(pressed.pixelColor(4, 4), QColor(0, 0, 0));
    EXPECT_EQ(pressed.pixelColor(5, 4), kWhite);

    // Pressed without the focus looks like the normal button.
    EXPECT_EQ(Paint(*button, {.pressed = true}), Paint(*button, {}));
}

} // namespace
