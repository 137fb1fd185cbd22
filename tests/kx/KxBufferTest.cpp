// Owned images and the bitmap writer.
#include "kx/KxBuffer.h"
#include "kx/KxBufferWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint32_t Le32(const QByteArray& b, int at)
{
    // Bytes are taken from the highest offset down, so the one at `at` ends up lowest: 36 00 00 00
    // in hex gives 54. The cast to an unsigned byte matters where char is signed, because a byte
    // of 0x80 or more would otherwise be sign-extended and set all the higher bits.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

TEST(KxImage, AllocGivesTheBufferItsPixelsAndPadding)
{
    // The stride is width times bytes per pixel plus the padding, which is counted in bytes: 5 RGB
    // pixels with padding 1 give 5 * 3 + 1 = 16, and three such rows give a buffer of 48 bytes.
    struct Case {
        std::uint32_t width, height, type, padding, stride;
    } cases[] = {
        {5, 3, KxPixelRGB8, 0, 15},
        {5, 3, KxPixelRGB8, 1, 16},
        {4, 2, KxPixelMono16, 0, 8},
        {7, 1, KxPixelMono8, 0, 7},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, so that no size can be left over from the case before.
        KxBuffer buffer;
        ASSERT_TRUE(buffer.GetImage()->Alloc(c.width, c.height, c.type, c.padding).IsOK());
        EXPECT_EQ(buffer.GetImage()->GetStride(), c.stride);
        EXPECT_EQ(buffer.GetSize(), c.stride * c.height);
        EXPECT_EQ(buffer.GetAcquiredSize(), buffer.GetSize());
        EXPECT_NE(buffer.GetDataPointer(), nullptr);
    }
    KxBuffer buffer;
    // Pixel type 0 is refused, and the refused call must leave the buffer at size zero.
    EXPECT_TRUE(buffer.GetImage()->Alloc(4, 4, 0).IsFailure());
    EXPECT_EQ(buffer.GetSize(), 0u);
}

// A 3 × 2 RGB image whose pixel (x, y) is (10x + y, 100 + x, 200 + y).
void Fill(KxBuffer& buffer)
{
    ASSERT_TRUE(buffer.GetImage()->Alloc(3, 2, KxPixelRGB8).IsOK());
    std::uint8_t* p = buffer.GetDataPointer();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows follow each other without padding, 9 bytes apart. The three channels have
            // separate value ranges, so a swapped channel, row or column shows up: pixel (2, 1)
            // starts at byte 15 and holds 21, 102, 201.
            p[(y * 3 + x) * 3 + 0] = std::uint8_t(10 * x + y);
            p[(y * 3 + x) * 3 + 1] = std::uint8_t(100 + x);
            p[(y * 3 + x) * 3 + 2] = std::uint8_t(200 + y);
        }
}

TEST(KxBufferWriter, StoresABottomUpBgrBitmapWithRowsPaddedToFourBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("image.bmp");
    KxBuffer buffer;
    Fill(buffer);
    std::uint64_t byteCount = 0;
    ASSERT_TRUE(
        KxBufferWriter().Store(buffer, KxString(path.toStdString()), KxBufferWriter::Bitmap, &byteCount).IsOK());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    const int rowBytes = 12; // 9 bytes of pixels + 3 of padding
    // 54 is the 14-byte file header plus the 40-byte info header, so the whole file is 54 + 24 =
    // 78 bytes.
    ASSERT_EQ(b.size(), 54 + rowBytes * 2);
    EXPECT_EQ(byteCount, std::uint64_t(b.size()));
    EXPECT_EQ(b.left(2), "BM");
    EXPECT_EQ(Le32(b, 2), std::uint32_t(b.size()));
    EXPECT_EQ(Le32(b, 10), 54u);
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), 3u);
    EXPECT_EQ(Le32(b, 22), 2u); // positive height: bottom-up
    // The plane count and the bit depth are 16-bit fields, so the mask drops the neighbour that
    // Le32 reads along with them; unmasked, offset 26 would also carry the 24 from offset 28.
    EXPECT_EQ(Le32(b, 26) & 0xFFFF, 1u);
    EXPECT_EQ(Le32(b, 28) & 0xFFFF, 24u);
    EXPECT_EQ(Le32(b, 30), 0u);
    EXPECT_EQ(Le32(b, 34), std::uint32_t(rowBytes * 2));
    for (int fileRow = 0; fileRow < 2; ++fileRow) {
        // The first row in the file is the bottom row of the image, y = 1.
        const int y = 1 - fileRow;
        for (int x = 0; x < 3; ++x) {
            const int at = 54 + fileRow * rowBytes + 3 * x;
            // Blue comes first in the file, so the image's third channel is expected here: pixel
            // (2, 1) lies at byte 60 as 201, 102, 21.
            EXPECT_EQ(std::uint8_t(b[at + 0]), 200 + y) << x << "," << y;
            EXPECT_EQ(std::uint8_t(b[at + 1]), 100 + x);
            EXPECT_EQ(std::uint8_t(b[at + 2]), 10 * x + y);
        }
        for (int pad = 9; pad < rowBytes; ++pad)
            EXPECT_EQ(b[54 + fileRow * rowBytes + pad], 0);
    }
}

// What cannot be stored fails, reports no bytes, and leaves no file behind where none could be
// written; without a place for the byte count the result is the same.
TEST(KxBufferWriter, RefusesWhatItCannotStore)
{
    QTemporaryDir dir;
    KxBuffer empty;
    KxBuffer mono16;
    ASSERT_TRUE(mono16.GetImage()->Alloc(2, 2, KxPixelMono16).IsOK());
    KxBuffer rgb;
    Fill(rgb);
    struct Case {
        const char* what;
        // A reference, so the buffers must outlive the table.
        const KxBuffer& buffer;
        std::string path;
        int format;
    } cases[] = {
        {"empty image", empty, dir.filePath("a.bmp").toStdString(), 0},
        {"16-bit image", mono16, dir.filePath("b.bmp").toStdString(), 0},
        {"missing folder", rgb, dir.filePath("missing/folder/c.bmp").toStdString(), 0},
        {"format 1", rgb, dir.filePath("d.bmp").toStdString(), 1},
        {"format -1", rgb, dir.filePath("e.bmp").toStdString(), -1},
        {"full disk", rgb, "/dev/full", 0},
    };
    for (const Case& c : cases) {
        // Starts at a nonzero value, so that a failing Store has to clear the count itself to
        // pass.
        std::uint64_t byteCount = 12345;
        EXPECT_TRUE(KxBufferWriter().Store(c.buffer, KxString(c.path), c.format, &byteCount).IsFailure()) << c.what;
        EXPECT_EQ(byteCount, 0u) << c.what;
        EXPECT_TRUE(KxBufferWriter().Store(c.buffer, KxString(c.path), c.format, nullptr).IsFailure()) << c.what;
        // The device node exists before and after the call, so only the other paths can show that
        // no file was left.
        if (c.path != "/dev/full") {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path))) << c.what;
        }
    }
    // The full disk is told apart in the result's text.
    const KxResult full = KxBufferWriter().Store(rgb, KxString("/dev/full"), 0);
    EXPECT_NE(full.GetCodeString().GetUnicode().find("disk is full"), std::string::npos)
        << full.GetCodeString().GetUnicode();
}

} // namespace
